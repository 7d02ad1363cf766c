// The plainest PNGs (grey or RGB, not interlaced, nothing beside the rows) are
// decoded by libpng under our own handling, which inflates the stream once:
// what comes out, image or refusal, must be exactly the toolkit reader's.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagefile/image_checks.h"
#include "imagefile/image_loading.h"
#include "imagefile/png_decoding.h"

namespace {

void PutBig32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

std::string Chunk(const char* type, const std::string& data)
{
    std::string chunk;
    PutBig32(chunk, std::uint32_t(data.size()));
    chunk += std::string(type, 4) + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(data.size() + 4));
    PutBig32(chunk, std::uint32_t(crc));
    return chunk;
}

std::string Deflated(const std::string& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 6);
    out.resize(size);
    return out;
}

// `raw` deflated, then `blocks` empty stored blocks before the stream ends:
// nothing more comes out, but there is more stream to read after the rows.
std::string PaddedAtEnd(const std::string& raw, int blocks)
{
    z_stream z{};
    deflateInit(&z, 6);
    std::string out(compressBound(uLong(raw.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_SYNC_FLUSH);  // ends on a byte, after an empty stored block
    out.resize(z.total_out);
    deflateEnd(&z);
    for (int i = 0; i < blocks; ++i)
        out += std::string("\x00\x00\x00\xff\xff", 5);
    out += std::string("\x01\x00\x00\xff\xff", 5);  // the last block
    PutBig32(out, std::uint32_t(adler32(1, reinterpret_cast<const Bytef*>(raw.data()),
                                        uInt(raw.size()))));
    return out;
}

struct Plain {
    const char* name;
    std::uint32_t width, height;
    int depth, colourType;  // grey 0, RGB 2
    const char* extra;      // an ancillary chunk before the image data, or none
};

// Rows that vary in every sample, each with a different filter byte.
std::string Rows(const Plain& p)
{
    const int channels = p.colourType == 2 ? 3 : 1;
    const std::size_t rowBytes = (std::size_t(p.width) * channels * p.depth + 7) / 8;
    std::string raw;
    unsigned seed = 7;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        raw += char(y % 5);
        for (std::size_t x = 0; x < rowBytes; ++x) {
            seed = seed * 1103515245u + 12345u;
            raw += char(seed >> 24);
        }
    }
    return raw;
}

std::string Png(const Plain& p, const std::string& stream, bool withEnd = true)
{
    std::string header;
    PutBig32(header, p.width);
    PutBig32(header, p.height);
    header += char(p.depth);
    header += char(p.colourType);
    header += std::string(3, '\0');
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header);
    if (p.extra)
        png += Chunk(p.extra, std::string(std::string(p.extra) == "gAMA" ? 4 : 7, '\x01'));
    png += Chunk("IDAT", stream);
    if (withEnd)
        png += Chunk("IEND", "");
    return png;
}

struct Outcome {
    bool ok;
    wxImage image;
};

Outcome ByToolkit(const std::string& bytes)
{
    wxLogNull quiet;
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    Outcome outcome;
    outcome.ok = outcome.image.LoadFile(stream, wxBITMAP_TYPE_PNG) && outcome.image.IsOk();
    return outcome;
}

// Ours, after making sure that the file takes our decoder's way.
Outcome ByOurs(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::uint64_t pixels = 0;
    wxString reason;
    PngStream deferred;
    Outcome outcome{false, wxImage()};
    if (!CheckPng(data, bytes.size(), pixels, reason, &deferred)) {
        ADD_FAILURE() << "the check refused it: " << reason;
        return outcome;
    }
    EXPECT_NE(0u, deferred.bound) << "the stream was not left to the decoder";
    if (DecodePlainPng(data, bytes.size(), deferred, outcome.image) ==
        PngDecoding::Decoded) {
        outcome.ok = true;
        return outcome;
    }
    EXPECT_FALSE(outcome.image.IsOk());
    // What loading then does: the toolkit decides.
    outcome.ok = LoadImageFromMemory(data, bytes.size(), outcome.image, reason);
    return outcome;
}

void ExpectSame(const Outcome& toolkit, const Outcome& ours)
{
    ASSERT_EQ(toolkit.ok, ours.ok);
    ASSERT_EQ(toolkit.ok, ours.image.IsOk());
    if (!toolkit.ok)
        return;
    ASSERT_EQ(toolkit.image.GetSize(), ours.image.GetSize());
    EXPECT_EQ(0, std::memcmp(toolkit.image.GetData(), ours.image.GetData(),
                             std::size_t(toolkit.image.GetWidth()) * toolkit.image.GetHeight() * 3));
    EXPECT_EQ(toolkit.image.HasAlpha(), ours.image.HasAlpha());
    EXPECT_EQ(toolkit.image.HasMask(), ours.image.HasMask());
    EXPECT_EQ(toolkit.image.HasPalette(), ours.image.HasPalette());
    for (const wxString& option : {wxIMAGE_OPTION_RESOLUTIONX, wxIMAGE_OPTION_RESOLUTIONUNIT})
        EXPECT_EQ(toolkit.image.HasOption(option), ours.image.HasOption(option)) << option;
}

class PlainPng : public ::testing::TestWithParam<Plain> {};

}  // namespace

TEST_P(PlainPng, DecodesAsTheToolkitDoesWholeAndDamaged)
{
    const Plain& p = GetParam();
    const std::string rows = Rows(p);
    const std::string stream = Deflated(rows);
    const std::string whole = Png(p, stream);
    {
        SCOPED_TRACE("whole");
        ExpectSame(ByToolkit(whole), ByOurs(whole));
        // A sound file is decoded here, not handed on.
        auto* data = reinterpret_cast<const unsigned char*>(whole.data());
        std::uint64_t pixels = 0;
        wxString reason;
        PngStream deferred;
        ASSERT_TRUE(CheckPng(data, whole.size(), pixels, reason, &deferred));
        wxImage image;
        EXPECT_EQ(PngDecoding::Decoded, DecodePlainPng(data, whole.size(), deferred, image));
        // More stream after the rows than could be read without the risk of
        // passing the bound is left to the toolkit, even when nothing comes of it.
        const std::string padded = Png(p, PaddedAtEnd(rows, 200));
        data = reinterpret_cast<const unsigned char*>(padded.data());
        ASSERT_TRUE(CheckPng(data, padded.size(), pixels, reason, &deferred));
        EXPECT_EQ(PngDecoding::Unsure, DecodePlainPng(data, padded.size(), deferred, image));
        ExpectSame(ByToolkit(padded), ByOurs(padded));
    }
    // A little past the rows, which libpng lets by; too little; a wrong
    // checksum; damage to the image chunk or to the end chunk; no end chunk.
    std::string past = rows + std::string(100, '\0');
    std::string badCheck = stream;
    badCheck.back() ^= 1;
    std::string damagedImage = whole;
    damagedImage[whole.find("IDAT") + 5] ^= 0x40;  // the stream's second byte
    std::string damagedEnd = whole;
    damagedEnd.back() ^= 1;
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"a little past the rows", Png(p, Deflated(past))},
        {"short of the rows", Png(p, Deflated(rows.substr(0, rows.size() / 2)))},
        {"a wrong checksum", Png(p, badCheck)},
        {"a damaged image chunk", damagedImage},
        {"a damaged end chunk", damagedEnd},
        {"no end chunk", Png(p, stream, false)},
        {"cut in the image chunk", whole.substr(0, whole.size() - 12 - stream.size() / 2)},
    };
    for (const auto& [name, bytes] : variants) {
        SCOPED_TRACE(name);
        ExpectSame(ByToolkit(bytes), ByOurs(bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, PlainPng,
    ::testing::Values(Plain{"rgb8", 37, 29, 8, 2, nullptr}, Plain{"rgb16", 13, 11, 16, 2, nullptr},
                      Plain{"grey1", 37, 9, 1, 0, nullptr}, Plain{"grey2", 21, 9, 2, 0, nullptr},
                      Plain{"grey4", 19, 9, 4, 0, nullptr}, Plain{"grey8", 33, 17, 8, 0, nullptr},
                      Plain{"grey16", 9, 7, 16, 0, nullptr},
                      Plain{"one_pixel", 1, 1, 8, 2, nullptr},
                      Plain{"one_column", 1, 300, 8, 2, nullptr},
                      Plain{"one_row", 300, 1, 8, 2, nullptr},
                      Plain{"gamma", 37, 29, 8, 2, "gAMA"}, Plain{"time", 37, 29, 8, 2, "tIME"}),
    [](const ::testing::TestParamInfo<Plain>& info) { return std::string(info.param.name); });

// What the toolkit keeps beside the rows (a palette, transparency, text, a
// resolution), and interlaced rows, go the toolkit's way after the whole check.
TEST(PngDecoding, AnythingButThePlainestIsLeftToTheToolkit)
{
    const Plain rgb{"rgb8", 8, 8, 8, 2, nullptr};
    for (const char* extra : {"tRNS", "tEXt", "pHYs", "PLTE", "zTXt", "iCCP"}) {
        const Plain with{"with", 8, 8, 8, 2, extra};
        const std::string bytes = Png(with, Deflated(Rows(rgb)));
        std::uint64_t pixels = 0;
        wxString reason;
        PngStream deferred;
        CheckPng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pixels,
                 reason, &deferred);
        EXPECT_EQ(0u, deferred.bound) << extra;
    }
}
