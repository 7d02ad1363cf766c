#pragma once
// Checks of image files made before the toolkit's decoders see them.
//
// Debian's wxWidgets 3.2.2 decodes BMP, ICO, CUR, GIF and XPM with its own
// code, which writes or reads out of bounds on some damaged files, and every
// decoder allocates whatever size a header declares. Each check walks the
// file the way that decoder will, and refuses, with a reason for the user,
// what would make it misbehave; files it passes decode cleanly. The checks
// keep no state, so any thread may run them.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The most pixels an image may declare (the size at which Pillow reports a
// decompression bomb): about 512 MiB as 24-bit colour.
constexpr std::uint64_t kMaxImagePixels = 178956970;

// The most frames a GIF may hold. The toolkit decodes and keeps every frame
// (about 1 KiB each, however small); a GIF shows at most 100 frames a second,
// so this plays for 11 minutes, and frames of even 50 x 50 pixels reach the
// pixel limit in 71,582.
constexpr std::uint64_t kMaxGifFrames = 65535;

// The most compressed text chunks a PNG may hold. libpng inflates each one
// (up to 8 MB, some 25 ms) although nothing reads them; writers store a
// handful (a comment, an XMP packet, EXIF, IPTC or ICC profiles as text).
constexpr int kMaxPngCompressedTexts = 16;
// The most a PNG's image stream may inflate to beyond twice what its rows take.
constexpr std::uint64_t kPngStreamSlack = 64 * 1024;

// The most scans a JPEG may hold. libjpeg decodes every scan over the whole
// image, even one without data (some milliseconds a megapixel each), and a
// scan takes ten bytes; encoders write about ten, and the libjpeg makers'
// advice for untrusted files is to stop at a few hundred.
constexpr std::uint64_t kMaxJpegScans = 500;

// False, with a reason that names the declared size, above kMaxImagePixels.
bool CheckPixelCount(std::uint64_t width, std::uint64_t height, wxString& reason);

// Each check sets `pixels` to the number of pixels the toolkit's decoder will
// allocate for (all frames of a GIF), so that a failed decode can be told
// from a lack of memory.

// BMP files, and the classic device-independent bitmap inside an icon or
// cursor, which the toolkit reads from `start` without a file header.
bool CheckBmp(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
              wxString& reason);
bool CheckIconBitmap(const unsigned char* data, std::size_t size, std::size_t start,
                     std::uint64_t& pixels, wxString& reason);

// ICO and CUR: checks the image that loading picks from the icon directory.
bool CheckIcon(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
               wxString& reason);

bool CheckGif(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
              wxString& reason);

// A PNG's image stream (the data of its IDAT chunks, in order), what its rows
// take inflated, and the most it may inflate to.
struct PngStream {
    using Part = std::pair<const unsigned char*, std::uint32_t>;
    std::vector<Part> parts;
    std::uint64_t rows = 0;
    std::uint64_t bound = 0;
};
// With `deferred`, a grey or RGB PNG, not interlaced, without transparency,
// text or other extras passes without its stream being inflated: `deferred`
// describes the stream, which the caller's decoder must then keep within its
// bound (DecodePlainPng) or hand to CheckPngStream. Otherwise `deferred` is
// left empty.
bool CheckPng(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
              wxString& reason, PngStream* deferred = nullptr);
// False, with the reason, when the stream inflates past its bound.
bool CheckPngStream(const PngStream& stream, wxString& reason);
bool CheckJpeg(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
               wxString& reason);

// XPM is text: on success `plain` holds the same picture rewritten in the
// plainest form (one comment, one string a line), which is what the toolkit
// is then given, so that its parse is the one checked here.
bool RewriteXpm(const unsigned char* data, std::size_t size, std::string& plain,
                std::uint64_t& pixels, wxString& reason);
