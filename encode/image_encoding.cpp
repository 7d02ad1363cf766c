#include "encode/image_encoding.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <zlib.h>

#include "common/pixel_view.h"
#include "encode/gif_writer.h"
#include "encode/icon_writer.h"
#include "encode/path_extension.h"
#include "encode/png_writer.h"

namespace {
wxImageHandler* WriterFor(const wxString& path, wxString& reason)
{
    const wxString name = path.AfterLast(wxFILE_SEP_PATH);
    if (!name.Contains(".") || name.EndsWith(".")) {
        reason = wxString::Format("\"%s\" has no extension that names an image format", name);
        return nullptr;
    }
    const wxString extension = PathExtension(path);
    wxImageHandler* handler = HandlerForExtension(extension);
    if (!handler)
        reason = wxString::Format("no image format is written for the extension \"%s\"",
                                  extension);
    return handler;
}

// The widest and tallest image a format's writer takes, 0 for no limit of its
// own (the pixel limit of reading keeps results far below 2^31 bytes): a GIF
// stores its sides in 16 bits, and the toolkit's writer wraps larger ones;
// libjpeg refuses more than 65,500; libpng more than its default 1,000,000;
// an icon's directory has one byte a side.
struct SideLimit {
    int side;
    const char* what;
};

SideLimit SideLimitOf(wxBitmapType type)
{
    switch (type) {
    case wxBITMAP_TYPE_GIF:
        return {65535, "GIF images"};
    case wxBITMAP_TYPE_JPEG:
        return {65500, "JPEG images"};
    case wxBITMAP_TYPE_PNG:
        return {1000000, "PNG images"};
    case wxBITMAP_TYPE_ICO:
    case wxBITMAP_TYPE_CUR:
        return {256, "icons"};
    default:
        return {0, nullptr};
    }
}

// Digits in groups of three, whatever the locale.
wxString Grouped(int number)
{
    wxString digits = wxString::Format("%d", number);
    for (int at = int(digits.length()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

bool FitsWriter(const wxImage& image, wxBitmapType type, wxString& reason)
{
    const SideLimit limit = SideLimitOf(type);
    if (limit.side == 0 || (image.GetWidth() <= limit.side && image.GetHeight() <= limit.side))
        return true;
    reason = wxString::Format("%s are at most %s x %s pixels; this image is %s x %s", limit.what,
                              Grouped(limit.side), Grouped(limit.side),
                              Grouped(image.GetWidth()), Grouped(image.GetHeight()));
    return false;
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
    if (!FitsWriter(image, handler->GetType(), reason))
        return false;
    switch (handler->GetType()) {
    case wxBITMAP_TYPE_GIF:
        return WriteGif(image, bytes, reason);
    case wxBITMAP_TYPE_ICO:
    case wxBITMAP_TYPE_CUR:
        return WriteIcon(image, *handler, bytes, reason);
    default:
        break;
    }
    if (handler->GetType() == wxBITMAP_TYPE_PNG && PngWriter::Takes(image, png)) {
        if (!PngWriter(png).Write(image, bytes)) {
            reason = "the PNG writer could not encode it";
            return false;
        }
        return true;
    }
    // Options go on a view: set on the caller's image or a copy of it, they
    // would first copy every pixel.
    wxImage encoded = PixelView(image);
    // What our writer does not take (an alpha channel, a mask) is left to
    // the toolkit; at Fast with zlib's run-length matching, which is several
    // times faster than its default search on pictures but larger on flat
    // areas.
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
