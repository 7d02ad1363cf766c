#include "imagefile/file_size_limit.h"

#include <algorithm>

#include "imagefile/image_checks.h"
#include "imagefile/reasons.h"

namespace {

constexpr std::uint64_t kPixels = kMaxImagePixels;

// What a file may carry beside its picture: colour profiles, text, EXIF and
// XMP, previews, an icon's other sizes. Real files carry a few megabytes.
constexpr std::uint64_t kBeside = 64ull << 20;

// BMP: rows are padded to 4 bytes, which is at most 4 bytes a pixel at any
// depth (reached by rows one pixel wide); run-length data as encoders write
// it takes at most 2 bytes a pixel and 2 a row. Before the pixels: the file
// header (14), the largest info header (124) and a palette of 256 (1024).
constexpr std::uint64_t BmpPicture(std::uint64_t pixels) { return 4 * pixels + 14 + 124 + 1024; }

// PNG: 16-bit RGBA is 8 bytes a pixel, plus a filter byte a row in each of the
// seven interlace passes (under 2 a row, rows being at most libpng's
// 1,000,000). Deflate at worst stores (5 bytes a 64 KiB block) and writers cut
// IDAT chunks no smaller than 1 KiB (12 bytes each): together under 1/64 of
// the data. Then the signature, header, a full palette and transparency, end.
constexpr std::uint64_t PngPicture(std::uint64_t pixels)
{
    const std::uint64_t raw = 8 * pixels + 2 * std::min<std::uint64_t>(pixels, 1000000) + 7;
    return raw + raw / 64 + 1 + 8 + 25 + (12 + 768) + (12 + 256) + 12;
}

// ICO and CUR: a directory of up to 65,535 entries, then the image loading
// picks, either a bitmap (colours as BMP, then a 1-bit mask whose rows are
// padded the same way: 4 more bytes a pixel at most) or a PNG; the other
// entries count among what a file carries beside its picture.
constexpr std::uint64_t IconPicture(std::uint64_t pixels)
{
    return 6 + 16 * 65535ull + std::max(BmpPicture(pixels) + 4 * pixels, PngPicture(pixels));
}

// JPEG (8-bit samples, as libjpeg reads them): the worst a coefficient can
// cost is a 16-bit Huffman code and 10 magnitude bits (11 for DC), so 1,665
// bits an 8 x 8 block; four components (CMYK) at full resolution; every byte
// 0xFF stuffed with a zero: 1665 / 64 bytes a pixel, over the picture padded
// to whole 32 x 32 units (w + h is at most 65,535 + pixels / 65,535). One
// restart marker (2 bytes) per unit of 64 pixels at most, and 4 KiB of
// tables and scan headers.
constexpr std::uint64_t JpegPicture(std::uint64_t pixels)
{
    const std::uint64_t padded = pixels + 31 * (65536 + pixels / 65535) + 961;
    return padded * 1665 / 64 + padded / 32 + 4096;
}

// GIF: each pixel is one code of at most 12 bits, and encoders that never
// compress send a clear code every 254 codes at most: 12 * 255 / 254 bits a
// pixel; sub-blocks add a length byte per 255. Each of at most kMaxGifFrames
// frames adds a control extension (8), a descriptor (10), a local colour table
// (768), the code size, clear and end codes and their padding, and the block
// lengths (7). The screen, global table, loop extension and trailer: 801.
constexpr std::uint64_t GifPicture(std::uint64_t pixels)
{
    return pixels * 12 * 255 / 254 / 8 * 256 / 255 + 1 + kMaxGifFrames * (8 + 10 + 768 + 7) + 801;
}

// XPM is text: at most 8 characters a pixel (writers take the fewest their
// alphabet of 64 to 92 allows, and 64^5 names more colours than there are
// pixels), 6 more a row for quotes, comma, line end and indent (rows one
// pixel wide: a row a pixel); a line of at most 80 characters for each of at
// most 2^24 + 1 colours (more would repeat one), and the lines around.
constexpr std::uint64_t XpmPicture(std::uint64_t pixels)
{
    return 14 * pixels + ((1ull << 24) + 1) * 80 + 64;
}

const char* FormatName(wxBitmapType type)
{
    switch (type) {
    case wxBITMAP_TYPE_BMP: return "a BMP image";
    case wxBITMAP_TYPE_ICO: return "an icon";
    case wxBITMAP_TYPE_CUR: return "a cursor";
    case wxBITMAP_TYPE_XPM: return "an XPM image";
    case wxBITMAP_TYPE_JPEG: return "a JPEG image";
    case wxBITMAP_TYPE_PNG: return "a PNG image";
    case wxBITMAP_TYPE_GIF: return "a GIF image";
    default: return "an image";
    }
}

// 1234567 as "1,234,567".
wxString WithSeparators(std::uint64_t n)
{
    wxString digits = wxString::Format("%llu", static_cast<unsigned long long>(n));
    for (int at = int(digits.length()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

// A size as a file manager shows it: "68.7 GB".
wxString SizeInWords(std::uint64_t bytes)
{
    if (bytes < 1000)
        return wxString::Format("%llu bytes", static_cast<unsigned long long>(bytes));
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000;
    int unit = 0;
    while (value >= 999.5 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    return wxString::Format("%.3g %s", value, kUnits[unit]);
}

// The largest file of the format of `type` within the pixel limit; 0 for a
// format no check reads.
std::uint64_t LargestImageFile(wxBitmapType type)
{
    switch (type) {
    case wxBITMAP_TYPE_BMP: return BmpPicture(kPixels) + kBeside;
    case wxBITMAP_TYPE_ICO:
    case wxBITMAP_TYPE_CUR: return IconPicture(kPixels) + kBeside;
    case wxBITMAP_TYPE_XPM: return XpmPicture(kPixels) + kBeside;
    case wxBITMAP_TYPE_JPEG: return JpegPicture(kPixels) + kBeside;
    case wxBITMAP_TYPE_PNG: return PngPicture(kPixels) + kBeside;
    case wxBITMAP_TYPE_GIF: return GifPicture(kPixels) + kBeside;
    default: return 0;
    }
}
}  // namespace

bool CheckFileSize(wxBitmapType type, std::uint64_t fileSize, wxString& reason)
{
    const std::uint64_t largest = LargestImageFile(type);
    if (fileSize <= largest)
        return true;
    if (largest == 0) {
        reason = kNotAnImage;
        return false;
    }
    wxString size = SizeInWords(fileSize);
    wxString limit = SizeInWords(largest);
    if (size == limit) {
        size = WithSeparators(fileSize) + " bytes";
        limit = WithSeparators(largest) + " bytes";
    }
    reason = wxString::Format("the file is %s, larger than %s of up to %s pixels can be (%s)",
                              size, FormatName(type), WithSeparators(kMaxImagePixels), limit);
    return false;
}
