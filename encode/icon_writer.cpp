#include "encode/icon_writer.h"

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/quantize.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/pixel_view.h"
#include "imagefile/byte_reader.h"

namespace {
// The most colours the toolkit's BMP writer asks of its quantizer.
constexpr std::uint32_t kQuantizerColours = 236;

// Where the writer put the palette and the colour pixels of its one image.
struct PaletteLayout {
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t entries = 0;
    std::size_t palette = 0;  // 4 bytes an entry: blue, green, red, 0
    std::size_t rows = 0;     // bottom row first
    std::size_t rowBytes = 0;
};

bool ReadLayout(const wxImage& image, const unsigned char* bytes, std::size_t size,
                PaletteLayout& layout)
{
    ByteReader in(bytes, size);
    std::uint32_t count, offset, headerSize, width, doubleHeight, bits, used;
    if (!in.Seek(4) || !in.U16LE(count) || count != 1 || !in.Seek(18) || !in.U32LE(offset) ||
        !in.Seek(offset) || !in.U32LE(headerSize) || headerSize != 40 || !in.U32LE(width) ||
        !in.U32LE(doubleHeight) || !in.Skip(2) || !in.U16LE(bits) || !in.Skip(16) ||
        !in.U32LE(used))
        return false;
    if (width != std::uint32_t(image.GetWidth()) ||
        doubleHeight != 2 * std::uint32_t(image.GetHeight()) ||
        (bits != 1 && bits != 4 && bits != 8) || (used != 0 && used != 1u << bits))
        return false;
    layout.bitsPerPixel = bits;
    layout.entries = 1u << bits;
    layout.palette = std::size_t(offset) + headerSize;
    layout.rows = layout.palette + 4 * layout.entries;
    layout.rowBytes = (std::size_t(width) * bits + 31) / 32 * 4;
    return layout.rows + layout.rowBytes * image.GetHeight() <= size;
}

// The first entry of that colour, as the writer's lookup finds it; entries
// before it are the quantizer's, so only defined bytes are compared.
int FirstEntry(const unsigned char* palette, std::uint32_t entries, const unsigned char* rgb)
{
    for (std::uint32_t i = 0; i < entries; ++i, palette += 4)
        if (palette[0] == rgb[2] && palette[1] == rgb[1] && palette[2] == rgb[0])
            return int(i);
    return -1;
}

// Changes nothing unless every pixel finds its colour.
void DefinePaletteBytes(const wxImage& written, unsigned char* bytes, std::size_t size)
{
    PaletteLayout layout;
    if (!ReadLayout(written, bytes, size, layout))
        return;  // 24 bits a pixel: no palette
    // The same reduction as the writer's, which is repeatable.
    wxImage reduced;
    if (!wxQuantize::Quantize(written, reduced, nullptr,
                              std::min(layout.entries, kQuantizerColours), nullptr,
                              wxQUANTIZE_FILL_DESTINATION_IMAGE))
        return;
    const int width = reduced.GetWidth();
    const int height = reduced.GetHeight();
    const std::uint32_t bits = layout.bitsPerPixel;
    std::vector<unsigned char> rows(layout.rowBytes * height, 0);
    const unsigned char* pixel = reduced.GetData();
    int lastUsed = -1;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = rows.data() + layout.rowBytes * (height - 1 - y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            const int index = FirstEntry(bytes + layout.palette, layout.entries, pixel);
            if (index < 0)
                return;
            lastUsed = std::max(lastUsed, index);
            const std::size_t bit = std::size_t(x) * bits;
            row[bit / 8] |= static_cast<unsigned char>(index << (8 - bits - bit % 8));
        }
    }
    std::memcpy(bytes + layout.rows, rows.data(), rows.size());
    std::memset(bytes + layout.palette + 4 * (lastUsed + 1), 0,
                4 * (layout.entries - (lastUsed + 1)));
}
}  // namespace

bool WriteIcon(const wxImage& image, wxImageHandler& writer, wxMemoryOutputStream& out,
               wxString& reason)
{
    // The writer sets an option on the image it is given: on a copy of the
    // caller's, that would first copy every pixel.
    wxImage written = PixelView(image);
    if (!writer.SaveFile(&written, out, false)) {
        reason = wxString::Format("the %s writer could not encode it", writer.GetName());
        return false;
    }
    void* bytes = out.GetOutputStreamBuffer()->GetBufferStart();
    DefinePaletteBytes(written, static_cast<unsigned char*>(bytes), out.GetSize());
    return true;
}
