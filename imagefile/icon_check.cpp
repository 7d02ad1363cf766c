#include "imagefile/image_checks.h"

#include <cstring>

#include "imagefile/byte_reader.h"

bool CheckIcon(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
               wxString& reason)
{
    ByteReader in(data, size);
    std::uint32_t reserved, type, count;
    if (!in.U16LE(reserved) || !in.U16LE(type) || !in.U16LE(count) || count == 0) {
        reason = "the icon directory is cut short";
        return false;
    }
    // Loading picks the widest entry, then the one with most colours, as the toolkit does.
    int best = -1;
    int widest = 0, mostColours = 0;
    std::uint32_t bestOffset = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = in.Pos();
        std::uint32_t offset;
        if (!in.Skip(12) || !in.U32LE(offset)) {
            reason = "the icon directory is cut short";
            return false;
        }
        const int width = data[entry] ? data[entry] : 256;
        const int colours = data[entry + 2] ? data[entry + 2] : 255;
        if (width >= widest && colours >= mostColours) {
            best = int(i);
            widest = width;
            mostColours = colours;
            bestOffset = offset;
        }
    }
    if (best < 0) {
        reason = "the icon directory names no usable image";
        return false;
    }
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bestOffset > size || size - bestOffset < sizeof kPngSignature) {
        reason = "the icon's image lies past the end of the file";
        return false;
    }
    if (std::memcmp(data + bestOffset, kPngSignature, sizeof kPngSignature) == 0)
        return CheckPng(data + bestOffset, size - bestOffset, pixels, reason);
    return CheckIconBitmap(data, size, bestOffset, pixels, reason);
}
