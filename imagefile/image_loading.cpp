#include "imagefile/image_loading.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagefile/image_checks.h"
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
              std::string& rewritten, wxString& reason)
{
    switch (type) {
    case wxBITMAP_TYPE_BMP:
        return CheckBmp(bytes, size, reason);
    case wxBITMAP_TYPE_ICO:
    case wxBITMAP_TYPE_CUR:
        return CheckIcon(bytes, size, reason);
    case wxBITMAP_TYPE_GIF:
        return CheckGif(bytes, size, reason);
    case wxBITMAP_TYPE_PNG:
        return CheckPng(bytes, size, reason);
    case wxBITMAP_TYPE_JPEG:
        return CheckJpeg(bytes, size, reason);
    case wxBITMAP_TYPE_XPM:
        return RewriteXpm(bytes, size, rewritten, reason);
    default:
        reason = kNotAnImage;
        return false;
    }
}

}  // namespace

bool LoadImageFromMemory(const void* data, std::size_t size, wxImage& image, wxString& reason)
{
    image = wxImage();
    wxImageHandler* handler = size > 0 ? FindReader(data, size) : nullptr;
    if (!handler) {
        reason = kNotAnImage;
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string rewritten;
    if (!CheckFor(handler->GetType(), bytes, size, rewritten, reason))
        return false;
    if (!rewritten.empty()) {
        data = rewritten.data();
        size = rewritten.size();
    }

    wxImage loaded;
    bool ok;
    {
        wxLogNull quiet;  // the caller reports the reason in its own words
        wxMemoryInputStream stream(data, size);
        ok = loaded.LoadFile(stream, handler->GetType(), -1);
    }
    if (!ok || !loaded.IsOk()) {
        reason = kDamagedFile;
        return false;
    }
    image = loaded;
    return true;
}

bool LoadImageFile(const wxString& sharedPath, wxImage& image, wxString& reason)
{
    // Turning a wxString into a file name caches the conversion inside the
    // string; a copy keeps threads that share the caller's string apart.
    const wxString path(sharedPath.wc_str());
    image = wxImage();
    if (!wxFileName::FileExists(path)) {
        reason = kNoSuchFile;
        return false;
    }
    wxLogNull quiet;  // file errors come back as the reason
    wxFile file;
    const wxFileOffset length = file.Open(path) ? file.Length() : wxInvalidOffset;
    if (length == wxInvalidOffset) {
        reason = kCannotRead;
        return false;
    }
    // Every format is recognised from its first few bytes: a large file of
    // some other kind is turned away before it is read whole.
    std::vector<unsigned char> bytes(std::size_t(std::min<wxFileOffset>(length, 64)));
    if (file.Read(bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        reason = kCannotRead;
        return false;
    }
    if (!FindReader(bytes.data(), bytes.size())) {
        reason = kNotAnImage;
        return false;
    }
    const std::size_t head = bytes.size();
    bytes.resize(std::size_t(length));
    if (file.Read(bytes.data() + head, bytes.size() - head) != ssize_t(bytes.size() - head)) {
        reason = kCannotRead;
        return false;
    }
    return LoadImageFromMemory(bytes.data(), bytes.size(), image, reason);
}
