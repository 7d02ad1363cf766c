#include "imagefile/image_checks.h"

#include <cstring>
#include <vector>

#include "imagefile/byte_reader.h"
#include "imagefile/reasons.h"

namespace {

const char* const kDamaged = "the GIF data is damaged";

// The toolkit's LZW bit reader, with its quirks, reading from `in`.
class CodeReader {
public:
    explicit CodeReader(ByteReader& in) : in(in) {}

    // The next code; -1 when the data ends where a block length should be:
    // the decoder then reads that end-of-data marker as a block of 2^32 - 1
    // bytes and clears that much of a 256-byte buffer.
    int Get(int bits, int endCode)
    {
        unsigned mask = (1u << bits) - 1;
        unsigned code = (lastByte >> (8 - restBits)) & mask;
        while (bits > restBits) {
            if (restByte == 0) {
                const int n = in.GetC();
                if (n == 0)
                    return endCode;  // the decoder stops at once on this
                if (n < 0)
                    return -1;
                if (!in.Skip(unsigned(n))) {
                    restByte = 0;
                    return endCode;
                }
                block = in.Here() - n;
                restByte = unsigned(n);
            }
            lastByte = *block++;
            mask = (1u << (bits - restBits)) - 1;
            code += (lastByte & mask) << restBits;
            --restByte;
            restBits += 8;
        }
        restBits -= bits;
        return int(code);
    }

private:
    ByteReader& in;
    const unsigned char* block = nullptr;
    int restBits = 0;
    unsigned restByte = 0;
    unsigned lastByte = 0;
};

struct Frame {
    unsigned width, height;
    bool interlaced;
    int colours;     // entries in the colour table in force
    bool converted;  // the frame loading turns into the image
};

const int kAlloc = 4096 + 1;

// The decoder's string table. Every entry a frame reads it has set since its
// last clear code, so one table serves all frames.
struct Table {
    std::vector<int> prefix = std::vector<int>(kAlloc);
    std::vector<int> tail = std::vector<int>(kAlloc);
    std::vector<int> stack = std::vector<int>(kAlloc);
};

// Runs the toolkit's LZW decoder without an output buffer. For the converted
// frame every pixel must be written and name an entry of the colour table,
// or the image would show memory nobody wrote.
bool DecodeFrame(ByteReader& in, const Frame& f, int bits, Table& table, wxString& reason)
{
    std::vector<int>& prefix = table.prefix;
    std::vector<int>& tail = table.tail;
    std::vector<int>& stack = table.stack;
    CodeReader reader(in);
    const int clearCode = 1 << bits;
    const int endCode = clearCode + 1;
    int codeBits = bits + 1;
    int free = clearCode + 2;
    int maxCode = (1 << codeBits) - 1;
    int lastCode = -1, first = -1, pass = 1, pos = 0;
    unsigned x = 0, y = 0;
    std::uint64_t written = 0;
    int code;
    do {
        const int readCode = code = reader.Get(codeBits, endCode);
        if (code < 0) {
            reason = kCutShort;
            return false;
        }
        if (code == endCode)
            break;
        if (code == clearCode) {
            codeBits = bits + 1;
            free = clearCode + 2;
            maxCode = (1 << codeBits) - 1;
            lastCode = first = -1;
            continue;
        }
        if (code > free) {
            // The decoder would follow links nobody set: uninitialised pixels.
            reason = kDamaged;
            return false;
        }
        if (code == free) {
            code = lastCode;
            stack[pos++] = first;
        }
        while (code > clearCode) {
            stack[pos++] = tail[code];
            code = prefix[code];
            if (pos >= kAlloc)
                break;
        }
        if (pos >= kAlloc) {
            reason = kDamaged;  // as the decoder says, before any harm
            return false;
        }
        stack[pos] = code;
        first = code;
        if (lastCode != -1) {
            if (free > maxCode) {
                reason = kDamaged;  // as the decoder says, before any harm
                return false;
            }
            prefix[free] = lastCode;
            tail[free] = code;
            ++free;
            if (free > maxCode && codeBits < 12)
                maxCode = (1 << ++codeBits) - 1;
        }
        while (pos >= 0) {
            if (f.converted) {
                const int index = static_cast<unsigned char>(stack[pos]);
                if (index >= f.colours) {
                    reason = wxString::Format("a pixel uses colour %d of a table of %d colours",
                                              index, f.colours);
                    return false;
                }
            }
            ++written;
            --pos;
            if (++x >= f.width) {
                x = 0;
                if (f.interlaced) {
                    static const unsigned kStep[] = {0, 8, 8, 4, 2};
                    if (pass <= 4)
                        y += kStep[pass];
                    while (y >= f.height) {
                        switch (++pass) {
                        case 2: y = 4; break;
                        case 3: y = 2; break;
                        case 4: y = 1; break;
                        default:
                            y = 0;
                            pos = -1;
                            code = endCode;
                            break;
                        }
                    }
                } else if (++y >= f.height) {
                    code = endCode;
                    break;
                }
            }
        }
        pos = 0;
        lastCode = readCode;
    } while (code != endCode);

    if (f.converted && written < std::uint64_t(f.width) * f.height) {
        reason = kCutShort;
        return false;
    }
    return true;
}

}  // namespace

bool CheckGif(const unsigned char* data, std::size_t size, std::uint64_t& pixels,
              wxString& reason)
{
    ByteReader in(data, size);
    if (size < 13) {
        reason = kCutShort;
        return false;
    }
    // Versions before 89a hold one picture; the decoder reads every frame of the others.
    const bool animated = std::memcmp(data + 3, "89a", 3) >= 0;
    std::uint32_t screenWidth, screenHeight;
    in.Skip(6);
    in.U16LE(screenWidth);
    in.U16LE(screenHeight);
    const int screenFlags = in.GetC();
    in.Skip(2);
    if (animated && (screenWidth == 0 || screenHeight == 0)) {
        reason = kDamaged;
        return false;
    }
    int globalColours = 0;
    if (screenFlags & 0x80) {
        globalColours = 2 << (screenFlags & 7);
        if (!in.Skip(3u * globalColours)) {
            reason = kCutShort;
            return false;
        }
    }

    std::uint64_t frames = 0;
    std::uint64_t totalPixels = 0;
    Table table;
    bool done = false;
    while (!done) {
        const int type = in.GetC();
        if (type < 0)
            break;
        if (type == ';') {
            done = true;
        } else if (type == '!') {
            const int label = in.GetC();
            if (label == 0xF9) {
                if (!in.Skip(6)) {
                    reason = kDamaged;
                    return false;
                }
            } else {
                // Comments and other extensions: sub-blocks up to an empty one.
                for (int n = in.GetC(); n != 0; n = in.GetC()) {
                    if (n < 0 || !in.Skip(unsigned(n))) {
                        reason = kCutShort;
                        return false;
                    }
                }
            }
        } else if (type == ',') {
            if (frames == kMaxGifFrames) {
                static_assert(kMaxGifFrames == 65535, "keep the message in step");
                reason = "it holds more than the 65,535 frames a GIF image may have";
                return false;
            }
            std::uint32_t left, top, width, height;
            if (!in.U16LE(left) || !in.U16LE(top) || !in.U16LE(width) || !in.U16LE(height)) {
                reason = kDamaged;
                return false;
            }
            const int flags = in.GetC();
            if (flags < 0) {
                reason = kDamaged;
                return false;
            }
            if (animated) {
                if (frames == 0) {
                    // The decoder widens the screen to the first frame.
                    if (width > screenWidth)
                        screenWidth = width;
                    if (height > screenHeight)
                        screenHeight = height;
                } else if (width == 0 || width > screenWidth || height == 0
                           || height > screenHeight) {
                    reason = kDamaged;
                    return false;
                }
            }
            if (width == 0 || height == 0) {
                reason = "the picture declares no pixels";
                return false;
            }
            if (!CheckPixelCount(width, height, reason))
                return false;
            totalPixels += std::uint64_t(width) * height;
            if (totalPixels > kMaxImagePixels) {
                reason = wxString::Format("its frames declare %llu pixels in all, more than an "
                                          "image may have",
                                          static_cast<unsigned long long>(totalPixels));
                return false;
            }
            int colours = globalColours;
            if (flags & 0x80) {
                colours = 2 << (flags & 7);
                if (!in.Skip(3u * colours)) {
                    reason = kCutShort;
                    return false;
                }
            }
            const int bits = in.GetC();
            if (bits < 0) {
                reason = kCutShort;
                return false;
            }
            if (bits < 2 || bits > 8) {
                reason = wxString::Format("the GIF data is damaged (LZW code size %d, where "
                                          "2 to 8 are allowed)",
                                          bits);
                return false;
            }
            const Frame frame{width, height, (flags & 0x40) != 0, colours, frames == 0};
            if (!DecodeFrame(in, frame, bits, table, reason))
                return false;
            ++frames;
            if (!animated)
                done = true;
        }
    }
    if (frames == 0) {
        reason = "the GIF holds no picture";
        return false;
    }
    pixels = totalPixels;
    return true;
}
