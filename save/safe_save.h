#pragma once

#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "encode/encoding_settings.h"
#include "save/ending_signals.h"
#include "save/results_root.h"

class wxImage;

// Writes an image to a path in the format its extension names
// (case-insensitive), without ever leaving a truncated file or harming an
// existing file of that name: the image is encoded in memory, written to a
// temporary file beside the target with every write and the close checked
// (Begin), then synced and renamed over the target (Finish), which a caller
// may leave to another thread. Formats use the toolkit's default settings; a
// ".gif" of more than 256 colours is first reduced to 256, one of fewer keeps
// its colours exactly. The same image always gives the same bytes. The image
// is never changed. On failure each half returns false with `reason`, and
// the folder holds what it held before. A result that replaces a file keeps
// its permission bits, and its owner and group where this process may set
// them. Logs nothing; worker threads may save at once to different paths.
// Dropped unfinished, its temporary is removed and the target keeps what it
// held.
class PendingSave {
public:
    PendingSave() = default;
    PendingSave(PendingSave&& other) noexcept;
    PendingSave& operator=(PendingSave&& other) noexcept;
    ~PendingSave();

    // Encodes `image` and writes it to a new temporary file in `folder`,
    // to be renamed to `name` there (a file name, no folder).
    bool Begin(const wxImage& image, std::shared_ptr<const ResultsRoot> folder,
               const wxString& name, wxString& reason,
               PngCompression png = PngCompression::Default,
               int jpegQuality = kDefaultJpegQuality);
    // Waits until the bytes are on disk, closes the file and renames it over
    // the target. On failure removes the temporary.
    bool Finish(wxString& reason);
    // Puts `saves`, whose bytes the caller has put on disk already, in place
    // together or not at all: a result and its matte. Each is renamed over
    // its target with the file it replaces kept under the temporary's name
    // until every one is in place; should one fail, those before it are put
    // back. False, with `failed` the index of the one that failed, its reason
    // and its Error(); every temporary is removed either way. On a file
    // system that cannot swap two names, a save already renamed stays.
    static bool PlaceTogether(std::vector<PendingSave>& saves, std::size_t& failed,
                              wxString& reason);
    // The temporary file, open for writing; -1 before Begin and once placed.
    int File() const { return fd; }
    // The folder it is renamed in; null before Begin.
    const std::shared_ptr<const ResultsRoot>& Folder() const { return folder; }
    // The name it takes in that folder.
    const wxString& Name() const { return name; }
    // The system's error number of the last failure, 0 when the system gave
    // none (the image could not be encoded in its format).
    int Error() const { return error; }

private:
    // How the save took its name, so that it can be given back.
    enum class Taken { No, Exchanged, New, Unguarded };

    void Abandon();
    bool Close();
    bool Take();
    void GiveBack();
    void Settle();

    int fd = -1;
    int lockHolder = -1;  // holds the temporary's lock past the file's close
    int error = 0;
    Taken taken = Taken::No;
    std::shared_ptr<const ResultsRoot> folder;  // both names are in it
    wxString tempName;
    wxString name;
    std::unique_ptr<PendingTemporary> pending;  // removed by an ending signal
};
