#pragma once

#include <wx/string.h>

#include <memory>

#include "save/ending_signals.h"

class wxImage;

// How a PNG is compressed. Default is libpng's own choice (zlib level 6, its
// default strategy). Fast trades size for time (zlib's Z_RLE): about five
// times faster on pictures, but results with flat areas and text come out a
// third to a half larger.
enum class PngCompression { Default, Fast };

// A JPEG quality (1..100) that is none: the library's default stays.
constexpr int kDefaultJpegQuality = 0;

// Writes `image` to `path` in the format its extension names (case-insensitive),
// without ever leaving a truncated file or harming an existing file of that
// name: the image is encoded in memory, written to a temporary file beside the
// target with every write and the close checked, then renamed over the target.
// Formats use the toolkit's default settings; a ".gif" of more than 256
// colours is first reduced to 256, one of fewer keeps its colours exactly.
// The same image always gives the same bytes. `image` is never changed. On
// failure returns false with `reason`, and the folder holds what it held
// before. A result that replaces a file keeps its permission bits, and its
// owner and group where this process may set them. Logs nothing; worker threads may call it at once for different
// images and paths.
bool SaveImageSafely(const wxImage& image, const wxString& path, wxString& reason,
                     PngCompression png = PngCompression::Default,
                     int jpegQuality = kDefaultJpegQuality);

// A result written to its temporary file beside its target, neither synced
// nor renamed yet: SaveImageSafely in two halves, so that a caller can leave
// the waiting half to another thread. Dropped unfinished, its temporary is
// removed and the target keeps what it held.
class PendingSave {
public:
    PendingSave() = default;
    PendingSave(PendingSave&& other) noexcept;
    PendingSave& operator=(PendingSave&& other) noexcept;
    ~PendingSave();

    // Encodes `image` and writes it to a new temporary file beside `path`;
    // `spareThread` lets a PNG's encoder use a second thread.
    bool Begin(const wxImage& image, const wxString& path, wxString& reason,
               PngCompression png = PngCompression::Default,
               int jpegQuality = kDefaultJpegQuality, bool spareThread = false);
    // Waits until the bytes are on disk, closes the file and renames it over
    // the target. On failure removes the temporary.
    bool Finish(wxString& reason);
    // Finish for a file whose bytes the caller has put on disk already, by a
    // sync of its whole file system made after Begin.
    bool FinishSynced(wxString& reason);
    // The temporary file, open for writing; -1 before Begin and after Finish.
    int File() const { return fd; }
    // The system's error number of the last failure, 0 when the system gave
    // none (the image could not be encoded in its format).
    int Error() const { return error; }

private:
    void Abandon();
    bool Place(bool sync, wxString& reason);

    int fd = -1;
    int error = 0;
    wxString tempPath;
    wxString path;
    std::unique_ptr<PendingTemporary> pending;  // removed by an ending signal
};

// True for the name (without folder) of the temporary file that a save writes
// before renaming it into place: ".quillaro-<pid>-<n>-<host>.tmp". Such a file
// is never a template, and one left by a killed process is stale. Its writer
// holds a lock on it until it is renamed or removed.
bool IsTemporaryName(const wxString& fileName);
// The same for a name as the file system's bytes.
bool IsTemporaryName(const char* fileName);

// Removes from `folder` (not below it) the temporary files whose writer is
// gone, on this machine or any other that shares the folder: those on which
// no writer holds its lock. Only files named as temporaries are looked at, and
// nothing else is touched, so it is safe while other runs write into the same
// folder.
void RemoveStaleTemporaries(const wxString& folder);
