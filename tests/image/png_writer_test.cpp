// Our PNG writer against the toolkit's own save: at Default every byte the
// same on images of every shape, thin, tall and large ones included, or the
// writer is not used; at Fast the same pixels.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encode/png_writer.h"
#include "support/image_assert.h"

namespace {
using Colour = std::function<void(int x, int y, unsigned seed, unsigned char* rgb)>;

wxImage Made(int width, int height, const Colour& colour)
{
    wxImage image(width, height);
    unsigned char* data = image.GetData();
    unsigned seed = 2463534242u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, data += 3) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            colour(x, y, seed, data);
        }
    return image;
}

std::string BytesOf(const wxMemoryOutputStream& out)
{
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

std::string Ours(const wxImage& image, PngCompression compression)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(PngWriter(compression).Write(image, out));
    return BytesOf(out);
}

std::string Toolkits(const wxImage& image)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    return BytesOf(out);
}

wxImage Decoded(const std::string& png)
{
    wxMemoryInputStream in(png.data(), png.size());
    return wxImage(in, wxBITMAP_TYPE_PNG);
}

std::size_t Big32(const std::string& bytes, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

// The inflated IDAT data of a PNG: the filter byte of each row, then its bytes.
std::string Inflated(const std::string& png)
{
    std::string stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t size = Big32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0)
            stream += png.substr(at + 8, size);
        at += size + 12;
    }
    std::string data((Big32(png, 16) * 3 + 1) * Big32(png, 20), '\0');  // IHDR's width, height
    uLongf length = uLongf(data.size());
    uncompress(reinterpret_cast<Bytef*>(&data[0]), &length,
               reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size()));
    data.resize(length);
    return data;
}

// Where two PNGs of the same image part: the first byte, and the first row
// whose filter differs.
std::string WhereTheyDiffer(const std::string& ours, const std::string& theirs, int width)
{
    std::size_t byte = 0;
    while (byte < ours.size() && byte < theirs.size() && ours[byte] == theirs[byte])
        ++byte;
    std::string said = "first different byte at " + std::to_string(byte) + " (sizes " +
                       std::to_string(ours.size()) + " and " + std::to_string(theirs.size()) +
                       ")";
    const std::string a = Inflated(ours);
    const std::string b = Inflated(theirs);
    const std::size_t rowBytes = std::size_t(width) * 3 + 1;
    for (std::size_t row = 0; row * rowBytes < a.size() && row * rowBytes < b.size(); ++row)
        if (a[row * rowBytes] != b[row * rowBytes])
            return said + "; row " + std::to_string(row) + " filtered with " +
                   std::to_string(int(a[row * rowBytes])) + " here, " +
                   std::to_string(int(b[row * rowBytes])) + " by the toolkit";
    return said + "; every row's filter is the same";
}

struct Case {
    const char* name;
    int width;
    int height;
    Colour colour;
};

void Noise(int, int, unsigned seed, unsigned char* rgb)
{
    rgb[0] = static_cast<unsigned char>(seed);
    rgb[1] = static_cast<unsigned char>(seed >> 8);
    rgb[2] = static_cast<unsigned char>(seed >> 16);
}

// Gradients with sensor noise: every filter wins on some rows.
void PhotoLike(int x, int y, unsigned seed, unsigned char* rgb)
{
    rgb[0] = static_cast<unsigned char>(x / 3 + (seed & 7));
    rgb[1] = static_cast<unsigned char>(y / 2 + ((seed >> 3) & 3));
    rgb[2] = static_cast<unsigned char>((x + y) / 5 + ((seed >> 5) & 15));
}

// Along a thin image: a slow ramp with noise, where Average often has the
// least sum, and which libpng does not try on one row or one column.
void NoisyRamp(int x, int y, unsigned seed, unsigned char* rgb)
{
    rgb[0] = static_cast<unsigned char>(x + y);
    rgb[1] = static_cast<unsigned char>((x + y) / 2 + (seed >> 29));
    rgb[2] = static_cast<unsigned char>(seed >> 24);
}

// Blocks of plain colour with sharp edges, as in a screen mock-up.
void FlatBlocks(int x, int y, unsigned, unsigned char* rgb)
{
    const int block = (x / 40 + y / 30 * 3) % 5;
    rgb[0] = static_cast<unsigned char>(40 * block + 30);
    rgb[1] = static_cast<unsigned char>(y % 30 < 2 ? 20 : 200 - 30 * block);
    rgb[2] = static_cast<unsigned char>(x % 40 < 2 ? 0 : 120);
}

const Case kCases[] = {
    {"one pixel", 1, 1, NoisyRamp},
    {"one pixel wide", 1, 700, NoisyRamp},
    {"one pixel tall", 900, 1, NoisyRamp},
    {"one pixel wide and long", 1, 5000, NoisyRamp},
    {"one pixel tall and long", 5000, 1, NoisyRamp},
    {"two pixels wide", 2, 600, NoisyRamp},
    {"two pixels tall", 600, 2, NoisyRamp},
    {"one pixel wide, pure noise", 1, 300, Noise},
    {"one pixel tall, pure noise", 300, 1, Noise},
    // Each byte half its left neighbour's or twice it: Average would win.
    {"one pixel tall, alternating", 400, 1,
     [](int x, int, unsigned seed, unsigned char* rgb) {
         rgb[0] = rgb[1] = static_cast<unsigned char>(x % 2 ? 100 : 50);
         rgb[2] = static_cast<unsigned char>(x % 2 ? 90 + (seed >> 30) : 45);
     }},
    {"100 x 2611 without key pixels", 100, 2611, PhotoLike},
    {"photo-like 3000 x 2000", 3000, 2000, PhotoLike},
    {"photo-like noisy gradient", 640, 480, PhotoLike},
    {"flat blocks", 500, 400, FlatBlocks},
    {"flat colour", 300, 200,
     [](int, int, unsigned, unsigned char* rgb) {
         rgb[0] = 30;
         rgb[1] = 140;
         rgb[2] = 220;
     }},
    {"flat grey", 120, 90,
     [](int, int, unsigned, unsigned char* rgb) { rgb[0] = rgb[1] = rgb[2] = 128; }},
    {"pure noise", 257, 129, Noise},
    {"high bytes of a 16-bit gradient", 1000, 300,
     [](int x, int y, unsigned, unsigned char* rgb) {
         rgb[0] = static_cast<unsigned char>((x * 65535 / 999) >> 8);
         rgb[1] = static_cast<unsigned char>((y * 65535 / 299) >> 8);
         rgb[2] = static_cast<unsigned char>(((x + y) * 65535 / 1298) >> 8);
     }},
    {"grey gradient", 333, 77,
     [](int x, int, unsigned, unsigned char* rgb) {
         rgb[0] = rgb[1] = rgb[2] = static_cast<unsigned char>(x * 255 / 332);
     }},
    {"ends mid IDAT chunk", 71, 53, Noise},
    {"small rows with ties", 5, 4,
     [](int x, int y, unsigned, unsigned char* rgb) {
         rgb[0] = static_cast<unsigned char>(x == y ? 255 : 0);
         rgb[1] = static_cast<unsigned char>(128);
         rgb[2] = static_cast<unsigned char>(x * 64);
     }},
};

// Fast: libdeflate's stream after the same row filters, so the same pixels.
TEST(PngWriter, DefaultWritesTheToolkitsBytesAndFastItsRowsOnEveryShape)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const wxImage image = Made(c.width, c.height, c.colour);
        const std::string theirs = Toolkits(image);
        const std::string ours = Ours(image, PngCompression::Default);
        EXPECT_TRUE(ours == theirs) << WhereTheyDiffer(ours, theirs, c.width);
        const std::string fast = Ours(image, PngCompression::Fast);
        EXPECT_TRUE(Inflated(fast) == Inflated(theirs)) << "fast: other rows";
        EXPECT_TRUE(ImagesEqual(image, Decoded(fast)));
    }
    // The probe images agree as well: Default takes a plain image and writes it so.
    EXPECT_TRUE(PngWriter::Takes(wxImage(4, 4), PngCompression::Default));
}

TEST(PngWriter, LeavesToTheToolkitWhatItDoesNotWriteTheSame)
{
    for (PngCompression compression : {PngCompression::Default, PngCompression::Fast}) {
        wxImage plain(4, 4);
        EXPECT_TRUE(PngWriter::Takes(plain, compression));
        wxImage withAlpha(4, 4);
        withAlpha.InitAlpha();
        EXPECT_FALSE(PngWriter::Takes(withAlpha, compression));
        wxImage withMask(4, 4);
        withMask.SetMaskColour(1, 2, 3);
        EXPECT_FALSE(PngWriter::Takes(withMask, compression));
        wxImage withOption(4, 4);
        withOption.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY, Z_RLE);
        EXPECT_FALSE(PngWriter::Takes(withOption, compression));
    }
}
}  // namespace
