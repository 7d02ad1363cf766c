#include "imagefile/image_checks.h"

#include <cstring>

#include "imagefile/byte_reader.h"
#include "imagefile/reasons.h"

namespace {

// The chunks libpng inflates although the toolkit reads nothing from them:
// zTXt, and iTXt whose compression flag (after the keyword) is set.
bool IsCompressedText(const unsigned char* type, const unsigned char* data, std::uint32_t length)
{
    if (std::memcmp(type, "zTXt", 4) == 0)
        return true;
    if (std::memcmp(type, "iTXt", 4) != 0)
        return false;
    const auto* keywordEnd = static_cast<const unsigned char*>(std::memchr(data, 0, length));
    const std::size_t flag = keywordEnd ? std::size_t(keywordEnd - data) + 1 : length;
    return flag < length && data[flag] == 1;
}

}  // namespace

bool CheckPng(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
              wxString& reason)
{
    // libpng decodes safely; the danger is the size it is allowed to allocate,
    // which the header chunk declares and which must come first, and the text
    // it inflates.
    ByteReader in(data, size);
    std::uint32_t length, width, height;
    if (!in.Skip(8) || !in.U32BE(length) || !in.Skip(4) || !in.U32BE(width)
        || !in.U32BE(height)) {
        reason = kCutShort;
        return false;
    }
    if (std::memcmp(data + 12, "IHDR", 4) != 0) {
        reason = "the PNG header is missing";
        return false;
    }
    if (!CheckPixelCount(width, height, reason))
        return false;
    if (width > 1000000 || height > 1000000) {
        // libpng's own limit, which the toolkit keeps.
        reason = wxString::Format("it declares %u x %u pixels, and a PNG image more than "
                                  "1,000,000 pixels wide or tall cannot be read",
                                  unsigned(width), unsigned(height));
        return false;
    }
    pixels = std::uint64_t(width) * height;

    // Walk the chunks as libpng reads them, up to the end chunk or as far as
    // they are whole; damage beyond is libpng's to report.
    int texts = 0;
    for (in.Seek(8); in.U32BE(length) && in.Left() >= 4;) {
        const unsigned char* type = in.Here();
        in.Skip(4);
        if (std::memcmp(type, "IEND", 4) == 0 || length > in.Left())
            break;
        if (IsCompressedText(type, in.Here(), length) && ++texts > kMaxPngCompressedTexts) {
            reason = wxString::Format("it holds more than the %d compressed texts a PNG image "
                                      "may have",
                                      kMaxPngCompressedTexts);
            return false;
        }
        in.Skip(std::uint64_t(length) + 4);
    }
    return true;
}

namespace {

bool IsFrameHeader(int marker)
{
    // SOF0..SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
           && marker != 0xCC;
}

// The next marker as libjpeg finds it: stray bytes before a 0xFF and fill
// bytes after it are passed over. -1 at the end of the data.
int NextMarker(ByteReader& in)
{
    for (;;) {
        int c = in.GetC();
        while (c >= 0 && c != 0xFF)
            c = in.GetC();
        do
            c = in.GetC();
        while (c == 0xFF);
        if (c != 0)
            return c;
    }
}

}  // namespace

bool CheckJpeg(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
               wxString& reason)
{
    // Markers as libjpeg reads them, scan data passed over, up to the end of
    // the image. libjpeg pads a picture whose data stops early with grey, so
    // a file without that end is refused.
    ByteReader in(data, size, 2);  // after the start-of-image marker
    bool sized = false;
    std::uint64_t scans = 0;
    for (;;) {
        const int marker = NextMarker(in);
        if (marker < 0) {
            reason = kCutShort;
            return false;
        }
        if (marker == 0xD9 && scans > 0)
            return true;
        if (marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;  // no length follows these
        std::uint32_t length;
        if (!in.U16BE(length)) {
            reason = kCutShort;
            return false;
        }
        if (!sized && IsFrameHeader(marker)) {
            std::uint32_t height, width;
            const std::size_t at = in.Pos();
            if (!in.Skip(1) || !in.U16BE(height) || !in.U16BE(width)) {
                reason = kCutShort;
                return false;
            }
            if (!CheckPixelCount(width, height, reason))
                return false;
            pixels = std::uint64_t(width) * height;
            sized = true;
            in.Seek(at);
        }
        if (marker == 0xDA && ++scans > kMaxJpegScans) {
            reason = wxString::Format("it holds more than the %d scans a JPEG image may have",
                                      int(kMaxJpegScans));
            return false;
        }
        if (length < 2 || !in.Skip(length - 2)) {
            reason = kCutShort;
            return false;
        }
    }
}
