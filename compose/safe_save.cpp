#include "compose/safe_save.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/quantize.h>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "compose/results_folder.h"

namespace {
wxString ErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    return wxString::FromUTF8(strerror_r(error, buffer, sizeof buffer));
}

// Image handlers do not check their writes, so the bytes are made in memory
// where nothing can fail half-way.
bool Encode(const wxImage& image, const wxString& path, PngCompression png,
            wxMemoryOutputStream& bytes, wxString& reason)
{
    const wxString extension = PathExtension(path).Lower();
    wxImageHandler* handler = wxImage::FindHandler(extension, wxBITMAP_TYPE_ANY);
    if (!handler) {
        reason = wxString::Format("no image format is written for the extension \"%s\"",
                                  PathExtension(path));
        return false;
    }
    wxImage encoded = image;
    if (handler->GetType() == wxBITMAP_TYPE_GIF) {
        // The GIF writer gives up on more than 256 colours.
        if (!wxQuantize::Quantize(image, encoded, 256, nullptr,
                                  wxQUANTIZE_FILL_DESTINATION_IMAGE)) {
            reason = "it could not be reduced to the 256 colours of a GIF";
            return false;
        }
    }
    // Run-length matching after libpng's adaptive row filters: on pictures it
    // encodes about five times faster than zlib's default search at nearly the
    // same size (PNG is lossless: the pixels are the same either way).
    if (handler->GetType() == wxBITMAP_TYPE_PNG && png == PngCompression::Fast)
        encoded.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY, Z_RLE);
    if (handler->GetType() == wxBITMAP_TYPE_XPM)  // XPM names its variable after the file
        encoded.SetOption(wxIMAGE_OPTION_FILENAME, wxFileName(path).GetName());
    // The GIF handler keeps its encoder's state in itself, and there is one
    // handler for the whole process: workers take turns.
    static std::mutex gifEncoder;
    std::unique_lock<std::mutex> turn(gifEncoder, std::defer_lock);
    if (handler->GetType() == wxBITMAP_TYPE_GIF)
        turn.lock();
    if (!handler->SaveFile(&encoded, bytes, false)) {
        reason = wxString::Format("the %s writer could not encode it", handler->GetName());
        return false;
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t size, int& error)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

const char* const kTemporaryPrefix = ".quillaro-";
const char* const kTemporarySuffix = ".tmp";

wxString HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0)
        return "localhost";
    return wxString::FromUTF8(name);
}

// A new file in the folder of `path`, made with O_EXCL so that it is ours
// alone. Its name does not grow with the target's, so any name the file
// system takes can be saved, and it says which process on which machine made
// it. Its mode follows the umask like any new file.
int CreateTemporary(const wxString& path, wxString& tempPath, int& error)
{
    static std::atomic<unsigned> counter{0};
    static const wxString host = HostName();
    const int separator = path.Find(wxFILE_SEP_PATH, true);
    const wxString folder = separator == wxNOT_FOUND ? wxString() : path.Left(separator + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = wxString::Format("%s%s%ld-%u-%s%s", folder, kTemporaryPrefix,
                                    static_cast<long>(getpid()), counter++, host,
                                    kTemporarySuffix);
        const int fd = open(tempPath.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return -1;
}
}  // namespace

bool SaveImageSafely(const wxImage& image, const wxString& path, wxString& reason,
                     PngCompression png)
{
    wxMemoryOutputStream bytes;
    if (!Encode(image, path, png, bytes, reason))
        return false;
    const wxStreamBuffer* buffer = bytes.GetOutputStreamBuffer();
    const char* data = static_cast<const char*>(buffer->GetBufferStart());
    const size_t size = bytes.GetSize();

    wxString tempPath;
    int error = 0;
    const int fd = CreateTemporary(path, tempPath, error);
    if (fd < 0) {
        reason = "cannot create a file in the results folder: " + ErrorText(error);
        return false;
    }
    bool ok = WriteAll(fd, data, size, error);
    if (ok && fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && rename(tempPath.fn_str(), path.fn_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(tempPath.fn_str());
        reason = "cannot write the file: " + ErrorText(error);
    }
    return ok;
}

bool IsTemporaryName(const wxString& fileName)
{
    return fileName.StartsWith(kTemporaryPrefix) && fileName.EndsWith(kTemporarySuffix);
}
