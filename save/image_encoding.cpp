#include "save/image_encoding.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <zlib.h>

#include "compose/pixel_view.h"
#include "save/gif_writing.h"
#include "save/icon_writing.h"
#include "save/path_extension.h"

namespace {
wxImageHandler* WriterFor(const wxString& path, wxString& reason)
{
    const wxString name = path.AfterLast(wxFILE_SEP_PATH);
    if (!name.Contains(".") || name.EndsWith(".")) {
        reason = wxString::Format("\"%s\" has no extension that names an image format", name);
        return nullptr;
    }
    const wxString extension = PathExtension(path);
    wxImageHandler* handler = wxImage::FindHandler(extension.Lower(), wxBITMAP_TYPE_ANY);
    if (!handler)
        reason = wxString::Format("no image format is written for the extension \"%s\"",
                                  extension);
    return handler;
}
}  // namespace

bool EncodeImage(const wxImage& image, const wxString& path, PngCompression png,
                 wxMemoryOutputStream& bytes, wxString& reason, int jpegQuality)
{
    wxImageHandler* handler = WriterFor(path, reason);
    if (!handler)
        return false;
    if (!image.IsOk()) {
        reason = "there is no image to write";
        return false;
    }
    switch (handler->GetType()) {
    case wxBITMAP_TYPE_GIF:
        return WriteGif(image, bytes, reason);
    case wxBITMAP_TYPE_ICO:
    case wxBITMAP_TYPE_CUR:
        return WriteIcon(image, *handler, bytes, reason);
    default:
        break;
    }
    // Options go on a view: set on the caller's image or a copy of it, they
    // would first copy every pixel.
    wxImage encoded = PixelView(image);
    // Run-length matching after libpng's adaptive row filters: on pictures it
    // encodes about five times faster than zlib's default search, but results
    // with flat areas and text come out a third to a half larger.
    if (handler->GetType() == wxBITMAP_TYPE_PNG && png == PngCompression::Fast)
        encoded.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY, Z_RLE);
    if (handler->GetType() == wxBITMAP_TYPE_JPEG && jpegQuality != kDefaultJpegQuality)
        encoded.SetOption(wxIMAGE_OPTION_QUALITY, jpegQuality);
    if (handler->GetType() == wxBITMAP_TYPE_XPM)  // XPM names its variable after the file
        encoded.SetOption(wxIMAGE_OPTION_FILENAME, wxFileName(path).GetName());
    if (!handler->SaveFile(&encoded, bytes, false)) {
        reason = wxString::Format("the %s writer could not encode it", handler->GetName());
        return false;
    }
    return true;
}
