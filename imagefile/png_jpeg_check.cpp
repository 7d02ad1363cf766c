#include "imagefile/image_checks.h"

#include <zlib.h>

#include <cstring>
#include <utility>
#include <vector>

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

// Chunks after which the toolkit's image is the rows alone: the header, the
// image stream, its end, and the ones the toolkit never asks libpng about.
// A palette, transparency, text or resolution each leave something more.
bool IsPlainChunk(const unsigned char* type)
{
    static const char* const plain[] = {"IHDR", "IDAT", "IEND", "gAMA", "cHRM",
                                        "sRGB", "sBIT", "bKGD", "tIME"};
    for (const char* name : plain)
        if (std::memcmp(type, name, 4) == 0)
            return true;
    return false;
}

// The bytes the rows of an image take once inflated: a filter byte and the
// packed samples of each row, of each of the seven passes when interlaced
// (a pass with no pixels has no rows).
std::uint64_t RowBytes(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                       bool interlaced)
{
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const auto rows = [&](std::uint64_t w, std::uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * channels * depth + 7) / 8);
    };
    if (!interlaced)
        return rows(width, height);
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& p : passes)
        total += rows(width > std::uint32_t(p[0]) ? (width - p[0] + p[2] - 1) / p[2] : 0,
                      height > std::uint32_t(p[1]) ? (height - p[1] + p[3] - 1) / p[3] : 0);
    return total;
}

// How many bytes the image stream (the data of the IDAT chunks, in order)
// inflates to, counted up to `bound` and no further. Damage in the stream is
// libpng's to report: the count stops there.
std::uint64_t InflatedUpTo(const std::vector<PngStream::Part>& parts, std::uint64_t bound)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return 0;
    static thread_local unsigned char scratch[1 << 16];
    std::uint64_t inflated = 0;
    int status = Z_OK;
    for (const auto& [data, length] : parts) {
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = length;
        while (status == Z_OK && inflated <= bound && (stream.avail_in > 0 || stream.avail_out == 0)) {
            stream.next_out = scratch;
            stream.avail_out = sizeof scratch;
            status = inflate(&stream, Z_NO_FLUSH);
            inflated += sizeof scratch - stream.avail_out;
            if (status == Z_BUF_ERROR)  // wants the next chunk
                status = Z_OK;
            if (stream.avail_out != 0)
                break;
        }
        if (status != Z_OK || inflated > bound)
            break;
    }
    inflateEnd(&stream);
    return inflated;
}

}  // namespace

bool CheckPng(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
              wxString& reason, PngStream* deferred)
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
    PngStream stream;
    bool plain = true;
    for (in.Seek(8); in.U32BE(length) && in.Left() >= 4;) {
        const unsigned char* type = in.Here();
        in.Skip(4);
        if (std::memcmp(type, "IEND", 4) == 0 || length > in.Left())
            break;
        plain = plain && IsPlainChunk(type);
        if (IsCompressedText(type, in.Here(), length) && ++texts > kMaxPngCompressedTexts) {
            reason = wxString::Format("it holds more than the %d compressed texts a PNG image "
                                      "may have",
                                      kMaxPngCompressedTexts);
            return false;
        }
        if (std::memcmp(type, "IDAT", 4) == 0)
            stream.parts.emplace_back(in.Here(), length);
        in.Skip(std::uint64_t(length) + 4);
    }
    // libpng inflates the whole image stream, whatever follows the last row:
    // a small file could keep it busy for an hour. Room is left for a little
    // more than the rows, which some writers leave and which costs nothing.
    if (size < 29)
        return true;  // the header is cut short: libpng says so
    stream.rows = RowBytes(width, height, data[24], data[25], data[28] == 1);
    stream.bound = 2 * stream.rows + kPngStreamSlack;
    // Grey or RGB without transparency, not interlaced: a decoder that bounds
    // the stream as it reads saves inflating it twice.
    if (deferred && plain && (data[25] == 0 || data[25] == 2) && data[28] == 0) {
        *deferred = std::move(stream);
        return true;
    }
    return CheckPngStream(stream, reason);
}

bool CheckPngStream(const PngStream& stream, wxString& reason)
{
    if (InflatedUpTo(stream.parts, stream.bound) > stream.bound) {
        reason = wxString::Format("its image data goes on past the last row (more than %llu "
                                  "bytes where the rows take %llu)",
                                  static_cast<unsigned long long>(stream.bound),
                                  static_cast<unsigned long long>(stream.rows));
        return false;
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
