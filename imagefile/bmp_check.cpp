#include "imagefile/image_checks.h"

#include <algorithm>

#include "imagefile/byte_reader.h"
#include "imagefile/reasons.h"

namespace {

enum { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

struct Dib {
    std::int64_t width = 0, height = 0;
    int bpp = 0, compression = kRgb, colours = 0;
};

const char* const kDamaged = "the bitmap header is damaged";

// Walks the pixel data as the toolkit's bitmap reader does, refusing what
// would write outside the image or read outside the palette. `in` stands
// where the reader starts on the pixels.
bool CheckPixels(const Dib& dib, ByteReader& in, wxString& reason)
{
    const std::int64_t width = dib.width;
    const std::int64_t height = dib.height < 0 ? -dib.height : dib.height;
    const int bpp = dib.bpp;
    const std::int64_t lineSize = ((width * bpp + 31) / 32) * 4;

    // Plain rows are read whole, padding and all; the last may lack its padding.
    auto skipRows = [&] {
        in.Skip(std::min<std::uint64_t>(std::uint64_t(height * lineSize), in.Left()));
        return true;
    };
    if (bpp >= 16) {
        // No palette to overrun: the rows just have to be there.
        const std::int64_t need = (height - 1) * lineSize + width * (bpp / 8);
        if (std::uint64_t(need) > in.Left()) {
            reason = kCutShort;
            return false;
        }
        return skipRows();
    }

    const int colours = dib.colours;
    auto badIndex = [&](int index) {
        if (index < colours)
            return false;
        reason = wxString::Format("a pixel uses colour %d of a palette of %d colours",
                                  index, colours);
        return true;
    };
    const bool rle = dib.compression == kRle4 || dib.compression == kRle8;

    if (!rle) {
        // Indices below the palette size never overrun it.
        const bool everyIndexFits = colours >= (bpp == 4 ? 16 : 1 << bpp);
        const std::int64_t need = (height - 1) * lineSize + (width * bpp + 7) / 8;
        if (std::uint64_t(need) > in.Left()) {
            reason = kCutShort;
            return false;
        }
        if (everyIndexFits)
            return skipRows();
        for (std::int64_t row = 0; row < height; ++row) {
            const unsigned char* line = in.Here() + row * lineSize;
            for (std::int64_t x = 0; x < width; ++x) {
                int index;
                if (bpp == 1)
                    index = (line[x / 8] >> (7 - x % 8)) & 1;
                else if (bpp == 4)
                    index = x % 2 ? line[x / 2] & 0x0F : line[x / 2] >> 4;
                else
                    index = line[x];
                if (badIndex(index))
                    return false;
            }
        }
        return skipRows();
    }

    // Run-length data: mirror the reader's cursor. A write needs the cursor
    // inside the image; an end-of-line or delta may move it anywhere.
    const bool four = dib.compression == kRle4;
    auto put = [&](std::int64_t row, std::int64_t column, int index) {
        if (row >= height || column >= width) {
            reason = "its run-length data writes outside the image";
            return false;
        }
        return !badIndex(index);
    };
    auto next = [&](int& byte) {
        byte = in.GetC();
        if (byte >= 0)
            return true;
        reason = kCutShort;
        return false;
    };
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::int64_t column = 0; column < width;) {
            int first, second;
            if (!next(first) || !next(second))
                return false;
            if (first != 0) {
                // A run, cut at the end of the row.
                for (int l = 0; l < first && column < width; ++l, ++column) {
                    const int index = four ? (l % 2 ? second & 0x0F : second >> 4) : second;
                    if (!put(row, column, index))
                        return false;
                }
            } else if (second == 0) {
                if (column != 0)
                    column = width;
            } else if (second == 1) {
                column = width;
                row = height;
            } else if (second == 2) {
                int dx, dy;
                if (!next(dx) || !next(dy))
                    return false;
                column += dx;
                row += dy;
            } else {
                // Literal pixels: the reader does not stop at the end of the row.
                int byte = 0, bytesRead = 0;
                for (int k = 0; k < second; ++k, ++column) {
                    if (!four || k % 2 == 0) {
                        if (!next(byte))
                            return false;
                        ++bytesRead;
                    }
                    const int index = four ? (k % 2 ? byte & 0x0F : byte >> 4) : byte;
                    if (!put(row, column, index))
                        return false;
                }
                if ((four ? bytesRead : second) & 1) {
                    if (!next(byte))
                        return false;
                }
            }
        }
    }
    return true;
}

wxString Unreadable(bool isFile, const wxString& kind)
{
    return wxString::Format("this kind of %s cannot be read (%s)", isFile ? "BMP" : "icon", kind);
}

// The depths and compressions the toolkit reads, and what it reads right.
bool CheckKind(int bpp, std::uint32_t compression, std::int32_t headerSize, bool isFile,
               wxString& reason)
{
    if (headerSize == 64 && (compression == 3 || compression == 4)) {
        // In OS/2 headers these mean Huffman and 24-bit run-length coding.
        reason = Unreadable(isFile, "OS/2 compression");
        return false;
    }
    if (compression == 4 || compression == 5) {
        reason = Unreadable(isFile, compression == 4 ? "it holds a JPEG picture"
                                                     : "it holds a PNG picture");
        return false;
    }
    if (compression > kBitfields) {
        reason = Unreadable(isFile, wxString::Format("compression method %u", compression));
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        reason = Unreadable(isFile, wxString::Format("%d bits a pixel", bpp));
        return false;
    }
    if (compression == kBitfields && bpp == 24) {
        reason = Unreadable(isFile, "colour masks with 24 bits a pixel");
        return false;
    }
    if ((compression == kRle8 && bpp != 8) || (compression == kRle4 && bpp != 4)
        || (compression == kBitfields && bpp < 16)) {
        reason = kDamaged;
        return false;
    }
    if (compression == kBitfields && headerSize < 56) {
        // The toolkit reads four masks after the first 40 bytes of the header
        // and counts them as part of it: with the three masks that follow a
        // 40-byte header, or those inside a 52-byte one, it starts on the
        // pixels too late and fails or shows them shifted.
        reason = Unreadable(isFile, headerSize == 40
                                        ? wxString("colour masks after a 40-byte header")
                                        : wxString::Format("colour masks in a %d-byte header",
                                                           int(headerSize)));
        return false;
    }
    return true;
}

// The toolkit takes each colour from the bits of its mask, shifted down and
// then up to the top of a byte: right for runs of 1 to 8 bits, and 5- and
// 6-bit channels come out without their low bits filled (31 as 248). The
// alpha mask is ignored.
bool CheckMasks(const std::uint32_t (&masks)[4], int bpp, bool isFile, wxString& reason)
{
    const std::uint64_t within = (std::uint64_t(1) << bpp) - 1;
    std::uint32_t seen = 0;
    bool wide = false, empty = false, broken = false;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t mask = masks[i];
        if (mask == 0) {
            empty = true;
            continue;
        }
        const std::uint32_t low = mask & (~mask + 1);
        const bool run = ((mask + low) & mask) == 0;  // one run of ones
        int bits = 0;
        for (std::uint32_t m = mask; m; m &= m - 1)
            ++bits;
        broken = broken || !run || (mask & ~within) != 0 || (mask & seen) != 0;
        wide = wide || bits > 8;
        seen |= mask;
    }
    if (broken) {
        reason = kDamaged;
        return false;
    }
    if (wide || empty) {
        reason = Unreadable(isFile, wide ? "colour masks wider than 8 bits" : "empty colour masks");
        return false;
    }
    return true;
}

// The header as the toolkit's reader takes it, from `start`. For a bitmap
// file, `start` is its first byte; in an icon it is the info header.
bool CheckDib(const unsigned char* data, std::size_t size, std::size_t start, bool isFile,
              std::uint64_t& pixels, wxString& reason)
{
    ByteReader in(data, size, start);
    std::uint32_t u;
    std::int64_t offset = 0;
    std::int32_t headerSize;
    if (isFile) {
        std::uint32_t off, hs;
        if (!in.Skip(10) || !in.U32LE(off) || !in.U32LE(hs)) {
            reason = kCutShort;
            return false;
        }
        offset = std::int32_t(off);
        headerSize = std::int32_t(hs);
    } else {
        if (!in.U32LE(u)) {
            reason = kCutShort;
            return false;
        }
        headerSize = std::int32_t(u);
    }
    const bool core = headerSize == 12;
    if (!core && headerSize < 40) {
        // OS/2 allows short headers; the toolkit reads 40 bytes whatever the size says.
        reason = headerSize >= 16 ? Unreadable(isFile, wxString::Format("a %d-byte header",
                                                                        int(headerSize)))
                                  : wxString(kDamaged);
        return false;
    }

    Dib dib;
    if (core) {
        std::uint32_t w, h;
        if (!in.U16LE(w) || !in.U16LE(h)) {
            reason = kCutShort;
            return false;
        }
        dib.width = std::int16_t(w);
        dib.height = std::int16_t(h);
    } else {
        std::uint32_t w, h;
        if (!in.U32LE(w) || !in.U32LE(h)) {
            reason = kCutShort;
            return false;
        }
        dib.width = std::int32_t(w);
        dib.height = std::int32_t(h);
    }
    if (!isFile)
        dib.height /= 2;  // an icon's bitmap counts its mask rows too
    std::uint32_t planes, bpp;
    if (!in.U16LE(planes) || !in.U16LE(bpp)) {
        reason = kCutShort;
        return false;
    }
    dib.bpp = int(bpp);

    if (!core) {
        std::uint32_t compression, colours, skipped;
        if (!in.U32LE(compression) || !in.U32LE(skipped) || !in.U32LE(skipped)
            || !in.U32LE(skipped) || !in.U32LE(colours) || !in.U32LE(skipped)) {
            reason = kCutShort;
            return false;
        }
        if (!CheckKind(int(bpp), compression, headerSize, isFile, reason))
            return false;
        dib.compression = int(compression);
        if (std::int32_t(colours) < 0 || std::int32_t(colours) > 256) {
            reason = kDamaged;
            return false;
        }
        dib.colours = int(colours);
        std::int64_t headerRead = 40;
        if (compression == kBitfields) {
            // The toolkit takes four masks right after the first 40 bytes:
            // inside the header, which CheckKind made sure is long enough.
            std::uint32_t masks[4];
            for (std::uint32_t& mask : masks) {
                if (!in.U32LE(mask)) {
                    reason = kCutShort;
                    return false;
                }
            }
            if (!CheckMasks(masks, int(bpp), isFile, reason))
                return false;
            headerRead += 16;
        }
        if (headerSize > headerRead && !in.Skip(std::uint64_t(headerSize - headerRead))) {
            reason = kCutShort;
            return false;
        }
    } else if (!CheckKind(int(bpp), kRgb, headerSize, isFile, reason)) {
        return false;
    }

    // The toolkit's own limits; top-down bitmaps may be taller.
    if (dib.width > 32767 || dib.height > 32767) {
        reason = wxString::Format(dib.width > 32767
                                      ? "it declares %lld x %lld pixels, and a bitmap wider than "
                                        "32,767 pixels cannot be read"
                                      : "it declares %lld x %lld pixels, and a bitmap taller than "
                                        "32,767 pixels can be read only when stored top-down",
                                  static_cast<long long>(dib.width),
                                  static_cast<long long>(dib.height));
        return false;
    }

    if (dib.width <= 0 || dib.height == 0) {
        reason = "the bitmap declares no pixels";
        return false;
    }
    if (!CheckPixelCount(std::uint64_t(dib.width),
                         std::uint64_t(dib.height < 0 ? -dib.height : dib.height), reason))
        return false;
    pixels = std::uint64_t(dib.width) * std::uint64_t(dib.height < 0 ? -dib.height : dib.height);

    // The reader counts a 14-byte file header even inside an icon, and seeks
    // forward to the pixel offset only when it lies past what it has read.
    std::int64_t bytesRead = 14 + std::int64_t(headerSize);
    if (dib.colours == 0 && dib.bpp < 16)
        dib.colours = 1 << dib.bpp;
    if (dib.colours != 0) {
        const std::int64_t paletteSize = std::int64_t(core ? 3 : 4) * dib.colours;
        if (!in.Skip(std::uint64_t(paletteSize))) {
            reason = kCutShort;
            return false;
        }
        bytesRead += paletteSize;
    }
    if (bytesRead < offset && !in.Skip(std::uint64_t(offset - bytesRead))) {
        reason = kCutShort;
        return false;
    }
    if (!CheckPixels(dib, in, reason))
        return false;
    if (!isFile) {
        // The mask: one bit a pixel, rows padded to four bytes.
        Dib mask;
        mask.width = dib.width;
        mask.height = dib.height;
        mask.bpp = 1;
        mask.colours = 2;
        if (!CheckPixels(mask, in, reason))
            return false;
    }
    return true;
}

}  // namespace

bool CheckBmp(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
              wxString& reason)
{
    return CheckDib(data, size, 0, true, pixels, reason);
}

bool CheckIconBitmap(const unsigned char* data, std::size_t size, std::size_t start,
                     std::uint64_t& pixels, wxString& reason)
{
    return CheckDib(data, size, start, false, pixels, reason);
}
