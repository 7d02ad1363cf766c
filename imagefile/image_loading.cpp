#include "imagefile/image_loading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <wx/file.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "imagefile/file_size_limit.h"
#include "imagefile/image_checks.h"
#include "imagefile/jpeg_decoding.h"
#include "imagefile/png_decoding.h"
#include "common/reason_codes.h"
#include "imagefile/reasons.h"

namespace {

// The handler that loading by content would pick: the first registered one
// that recognises the data.
wxImageHandler* FindReader(const void* data, std::size_t size)
{
    wxMemoryInputStream stream(data, size);
    for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node;
         node = node->GetNext()) {
        auto* handler = static_cast<wxImageHandler*>(node->GetData());
        if (handler->CanRead(stream))
            return handler;
    }
    return nullptr;
}

// Runs the check for the handler's format. For XPM the toolkit is then given
// `rewritten` instead of the original text.
bool CheckFor(wxBitmapType type, const unsigned char* bytes, std::size_t size,
              std::string& rewritten, std::uint64_t& pixels, wxString& reason, std::string& code,
              PngStream& deferred)
{
    code = kDamagedCode;  // what every format's check refuses is a fault of the file
    switch (type) {
    case wxBITMAP_TYPE_BMP:
        return CheckBmp(bytes, size, pixels, reason);
    case wxBITMAP_TYPE_ICO:
    case wxBITMAP_TYPE_CUR:
        return CheckIcon(bytes, size, pixels, reason);
    case wxBITMAP_TYPE_GIF:
        return CheckGif(bytes, size, pixels, reason);
    case wxBITMAP_TYPE_PNG:
        return CheckPng(bytes, size, pixels, reason, &deferred);
    case wxBITMAP_TYPE_JPEG:
        return CheckJpeg(bytes, size, pixels, reason);
    case wxBITMAP_TYPE_XPM:
        return RewriteXpm(bytes, size, rewritten, pixels, reason);
    default:
        reason = kNotAnImage;
        code = kUnsupportedCode;
        return false;
    }
}

// Whether a decoder that failed on a file the checks passed could have had
// the memory it needed. The toolkit reports both the same way; if a block as
// large as any decoder holds for `pixels` cannot be had now, it could not
// then. At most 12 bytes a pixel: a progressive JPEG keeps the coefficients
// of four components, besides the RGB image and its alpha.
bool MemoryFor(std::uint64_t pixels)
{
    if (pixels == 0)
        return true;
    void* volatile block = std::malloc(std::size_t(12 * pixels));
    const bool got = block != nullptr;
    std::free(block);
    return got;
}

bool Decode(const void* data, std::size_t size, wxImage& image, wxString& reason,
            std::string& code)
{
    wxImageHandler* handler = size > 0 ? FindReader(data, size) : nullptr;
    if (!handler) {
        reason = kNotAnImage;
        code = kUnsupportedCode;
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string rewritten;
    std::uint64_t pixels = 0;
    PngStream deferred;  // a plain PNG's stream, which its decoder bounds
    if (!CheckFor(handler->GetType(), bytes, size, rewritten, pixels, reason, code, deferred))
        return false;
    if (!rewritten.empty()) {
        data = rewritten.data();
        size = rewritten.size();
    }

    wxImage loaded;
    bool ok;
    wxString detail;
    bool outOfMemory = false;
    bool decoded = false;
    if (handler->GetType() == wxBITMAP_TYPE_JPEG) {
        ok = DecodeJpeg(bytes, size, loaded, detail, outOfMemory);
        decoded = true;
    } else if (deferred.bound != 0) {
        if (DecodePlainPng(bytes, size, deferred, loaded) == PngDecoding::Decoded) {
            ok = decoded = true;
        } else if (!CheckPngStream(deferred, reason)) {
            // The toolkit decides, after the whole check.
            code = kDamagedCode;
            return false;
        }
    }
    if (!decoded) {
        wxLogNull quiet;  // the caller reports the reason in its own words
        wxMemoryInputStream stream(data, size);
        ok = loaded.LoadFile(stream, handler->GetType(), -1);
    }
    if (!ok || !loaded.IsOk()) {
        code = outOfMemory || !MemoryFor(pixels) ? "ENOMEM" : kDamagedCode;
        if (code == "ENOMEM")
            reason = kNoMemory;
        else
            reason = detail.empty() ? wxString(kDamagedFile)
                                    : wxString::Format("%s (%s)", kDamagedFile, detail);
        return false;
    }
    image = loaded;
    return true;
}

// Opens `path` when it names a regular file (or a link to one). Never waits:
// a FIFO or a device is turned away by what it is, and opening does not block
// should the file have been replaced by one in the meantime.
bool OpenRegularFile(const wxString& path, wxFile& file, std::uint64_t& length,
                     wxString& reason, std::string& code)
{
    const wxCharBuffer name = path.fn_str();
    struct stat status;
    if (stat(name, &status) != 0) {
        code = ErrorCode(errno);
        reason = errno == ENOENT || errno == ENOTDIR ? kNoSuchFile : kCannotRead;
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        reason = kFolder;
        code = "EISDIR";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = kNotRegularFile;
        code = kUnsupportedCode;
        return false;
    }
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        code = ErrorCode(errno);
        reason = kCannotRead;
        return false;
    }
    file.Attach(fd);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = kNotRegularFile;
        code = kUnsupportedCode;
        return false;
    }
    length = std::uint64_t(status.st_size);
    return true;
}

// Reads into `bytes` from where `got` stands up to its size; false on an
// error. At the end of a file that shrank `bytes` is cut to what was read.
bool ReadOn(wxFile& file, std::vector<unsigned char>& bytes, std::size_t& got, std::string& code)
{
    while (got < bytes.size()) {
        const ssize_t n = read(file.fd(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = ErrorCode(errno);
            return false;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return true;
}

// Runs `load`; memory running out anywhere in it is a refusal like any other.
template <typename Load>
bool RefusedWhenShortOfMemory(wxImage& image, wxString& reason, std::string& code, Load load)
{
    try {
        return load();
    } catch (const std::bad_alloc&) {
        image = wxImage();
        reason = kNoMemory;
        code = "ENOMEM";
        return false;
    }
}

bool ReadAndLoad(wxFile& file, std::uint64_t length, wxImage& image, wxString& reason,
                 std::string& code)
{
    // Every format is recognised from its first few bytes, and with it the
    // size an image in it can reach: a larger file is turned away unread.
    std::vector<unsigned char> bytes(std::size_t(std::min<std::uint64_t>(length, 64)));
    std::size_t got = 0;
    if (!ReadOn(file, bytes, got, code)) {
        reason = kCannotRead;
        return false;
    }
    wxImageHandler* handler = got > 0 ? FindReader(bytes.data(), got) : nullptr;
    if (!handler) {
        reason = kNotAnImage;
        code = kUnsupportedCode;
        return false;
    }
    if (!CheckFileSize(handler->GetType(), length, reason)) {
        code = kDamagedCode;
        return false;
    }
    if (length > bytes.max_size()) {
        reason = kNoMemory;
        code = "ENOMEM";
        return false;
    }
    bytes.resize(std::size_t(length));
    if (!ReadOn(file, bytes, got, code)) {
        reason = kCannotRead;
        return false;
    }
    image = wxImage();
    return Decode(bytes.data(), bytes.size(), image, reason, code);
}

}  // namespace

bool LoadImageFromMemory(const void* data, std::size_t size, wxImage& image, wxString& reason)
{
    image = wxImage();
    std::string code;
    return RefusedWhenShortOfMemory(image, reason, code,
                                    [&] { return Decode(data, size, image, reason, code); });
}

bool LoadImageFile(const wxString& path, wxImage& image, wxString& reason)
{
    std::string code;
    return LoadImageFile(path, image, reason, code);
}

bool LoadImageFile(const wxString& sharedPath, wxImage& image, wxString& reason, std::string& code)
{
    // Turning a wxString into a file name caches the conversion inside the
    // string; a copy keeps threads that share the caller's string apart.
    const wxString path(sharedPath.wc_str());
    image = wxImage();
    wxLogNull quiet;  // file errors come back as the reason
    wxFile file;
    std::uint64_t length = 0;
    if (!OpenRegularFile(path, file, length, reason, code))
        return false;
    return RefusedWhenShortOfMemory(
        image, reason, code, [&] { return ReadAndLoad(file, length, image, reason, code); });
}
