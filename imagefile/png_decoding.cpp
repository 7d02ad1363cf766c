#include "imagefile/png_decoding.h"

#include <wx/image.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {
// deflate's densest code: two bits for 258 bytes.
constexpr std::uint64_t kMostInflatedPerByte = 1032;
// What zlib may hold beyond the input it has taken: a match not yet copied
// out and a few bytes of bits.
constexpr std::uint64_t kHeldByInflate = 1024;
// libpng reads the stream this many bytes at a time at most, so that no more
// than this waits in zlib's input once the rows are read.
constexpr std::size_t kMostStreamRead = 8192;

struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
    bool warned;
    std::jmp_buf failed;
};

Reader& ReaderOf(png_structp png)
{
    return *static_cast<Reader*>(png_get_io_ptr(png));
}

[[noreturn]] void Fail(png_structp png, png_const_charp)
{
    std::longjmp(ReaderOf(png).failed, 1);
}

void Warn(png_structp png, png_const_charp)
{
    ReaderOf(png).warned = true;
}

void Read(png_structp png, png_bytep into, std::size_t length)
{
    Reader& reader = ReaderOf(png);
    if (length > reader.size - reader.at)
        png_error(png, "the file ends early");
    std::memcpy(into, reader.data + reader.at, length);
    reader.at += length;
}

// The stream's bytes from `at` on in the file: what libpng has not yet read.
std::uint64_t StreamLeft(const PngStream& stream, const unsigned char* at)
{
    std::uint64_t left = 0;
    for (const auto& [data, length] : stream.parts) {
        if (at <= data)
            left += length;
        else if (at < data + length)
            left += std::uint64_t(data + length - at);
    }
    return left;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Every call that may fail into Reader::failed. Holds nothing that needs
// destroying, so that a jump out of it skips no destructor.
PngDecoding ReadRows(png_structp png, png_infop info, Reader& reader, const PngStream& stream,
                     wxImage& image, wxString& reason)
{
    // Small reads keep what zlib holds unread small, so that the bound is
    // rarely in doubt; large images read in libpng's usual pieces.
    const std::uint64_t room =
        (stream.bound - std::min(stream.bound, stream.rows)) / (2 * kMostInflatedPerByte);
    const std::size_t readSize = std::size_t(std::clamp<std::uint64_t>(room, 1, kMostStreamRead));
    png_set_compression_buffer_size(png, readSize);  // on a reader: the stream's reads
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The toolkit reader's transformations: whatever the depth, 8-bit RGB.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    png_set_packing(png);
    if (!image.Create(int(width), int(height), false))
        return PngDecoding::Unsure;
    const auto row = [&](png_uint_32 y) { return image.GetData() + std::size_t(y) * width * 3; };
    // Row by row, as libpng's whole-image read goes through them; but libpng
    // inflates the rest of the stream with the last row, so before it, the
    // rest is counted unless even at deflate's densest it cannot pass the
    // bound.
    for (png_uint_32 y = 0; y + 1 < height; ++y)
        png_read_row(png, row(y), nullptr);
    const std::uint64_t left = StreamLeft(stream, reader.data + reader.at) + readSize;
    if (stream.rows + left * kMostInflatedPerByte + kHeldByInflate > stream.bound &&
        !CheckPngStream(stream, reason))
        return PngDecoding::TooLong;
    if (height > 0)
        png_read_row(png, row(height - 1), nullptr);
    png_read_end(png, info);
    return reader.warned ? PngDecoding::Unsure : PngDecoding::Decoded;
}
}  // namespace

PngDecoding DecodePlainPng(const unsigned char* data, std::size_t size, const PngStream& stream,
                           wxImage& image, wxString& reason)
{
    image = wxImage();
    Reader reader{data, size, 0, false, {}};
    ReadStruct read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
    if (!read.png)
        return PngDecoding::Unsure;
    png_set_read_fn(read.png, &reader, Read);
    read.info = png_create_info_struct(read.png);
    if (!read.info)
        return PngDecoding::Unsure;
    PngDecoding result;
    if (setjmp(reader.failed))
        result = PngDecoding::Unsure;
    else
        result = ReadRows(read.png, read.info, reader, stream, image, reason);
    if (result != PngDecoding::Decoded)
        image = wxImage();
    return result;
}
