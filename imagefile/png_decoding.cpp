#include "imagefile/png_decoding.h"

#include <wx/image.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {
// deflate's densest code: two bits for 258 bytes.
constexpr std::uint64_t kMostInflatedPerByte = 1032;
// What zlib may still give out of input it has already taken: a match not
// yet copied out, and up to eight bytes of bits.
constexpr std::uint64_t kHeldByInflate = 258 + 8 * kMostInflatedPerByte;
// libpng reads the stream this many bytes at a time at most, so that no more
// than this waits in zlib's input once the rows are read.
constexpr std::size_t kMostStreamRead = 8192;

struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
    bool warned;
    std::jmp_buf failed;
    // Once the last row is whole, libpng inflates whatever follows it in the
    // stream: it may read this much more before the bound could be passed.
    bool rowsBegun;
    png_uint_32 height;
    std::size_t tailLeft;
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
    if (reader.rowsBegun && png_get_current_row_number(png) == reader.height) {
        if (length > reader.tailLeft)
            png_error(png, "the stream may go on past its bound");
        reader.tailLeft -= length;
    }
    std::memcpy(into, reader.data + reader.at, length);
    reader.at += length;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Every call that may fail into Reader::failed. Holds nothing that needs
// destroying, so that a jump out of it skips no destructor.
PngDecoding ReadRows(png_structp png, png_infop info, Reader& reader, const PngStream& stream,
                     wxImage& image)
{
    // What libpng inflates past the rows comes from what zlib still holds (a
    // read at most) and from what it reads after the last row, each byte at
    // most deflate's densest. Small reads leave most of the room to the
    // stream's ending; large images read in libpng's usual pieces.
    const std::uint64_t room =
        (stream.bound - std::min(stream.bound, stream.rows + kHeldByInflate)) / kMostInflatedPerByte;
    const std::size_t readSize =
        std::size_t(std::clamp<std::uint64_t>(room / 4, 1, kMostStreamRead));
    reader.tailLeft = std::size_t(room - std::min<std::uint64_t>(room, readSize));
    png_set_compression_buffer_size(png, readSize);  // on a reader: the stream's reads
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    reader.height = height;
    reader.rowsBegun = true;
    // The toolkit reader's transformations: whatever the depth, 8-bit RGB.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    png_set_packing(png);
    if (!image.Create(int(width), int(height), false))
        return PngDecoding::Unsure;
    // Row by row, as libpng's whole-image read goes through them.
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, image.GetData() + std::size_t(y) * width * 3, nullptr);
    reader.rowsBegun = false;  // the rest is chunks, not the stream
    png_read_end(png, info);
    return reader.warned ? PngDecoding::Unsure : PngDecoding::Decoded;
}
}  // namespace

PngDecoding DecodePlainPng(const unsigned char* data, std::size_t size, const PngStream& stream,
                           wxImage& image)
{
    image = wxImage();
    Reader reader{data, size, 0, false, {}, false, 0, 0};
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
        result = ReadRows(read.png, read.info, reader, stream, image);
    if (result != PngDecoding::Decoded)
        image = wxImage();
    return result;
}
