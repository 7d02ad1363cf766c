#include "imagefile/image_checks.h"

#include <cstring>

#include "imagefile/byte_reader.h"
#include "imagefile/reasons.h"

bool CheckPng(const unsigned char* data, std::size_t size, wxString& reason)
{
    // libpng decodes safely; the danger is the size it is allowed to allocate,
    // which the header chunk declares and which must come first.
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
    return CheckPixelCount(width, height, reason);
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

bool CheckJpeg(const unsigned char* data, std::size_t size, wxString& reason)
{
    ByteReader in(data, size, 2);  // after the start-of-image marker
    bool sized = false;
    for (;;) {
        const int marker = NextMarker(in);
        if (marker < 0) {
            reason = kCutShort;
            return false;
        }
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
            sized = true;
            in.Seek(at);
        }
        if (marker == 0xDA)
            break;  // entropy-coded data follows
        if (length < 2 || !in.Skip(length - 2)) {
            reason = kCutShort;
            return false;
        }
    }
    // libjpeg pads a picture whose data stops early with grey and reports
    // success; an end-of-image marker after the scan data tells a whole file.
    for (const unsigned char* p = in.Here(); p + 1 < data + size; ++p) {
        if (p[0] == 0xFF && p[1] == 0xD9)
            return true;
    }
    reason = kCutShort;
    return false;
}
