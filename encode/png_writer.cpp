#include "encode/png_writer.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "encode/png_row_filter.h"

namespace {
constexpr std::size_t kPixelBytes = 3;
constexpr std::size_t kChunkData = 8192;  // libpng's default zbuf: one IDAT each time it fills
// libdeflate's level for Fast, chosen by measuring levels 1-12 on the rows:
// see docs/performance.md for what it gives against Default.
constexpr int kFastLevel = 6;

void PutBig32(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

void PutChunk(std::vector<unsigned char>& bytes, const char* type, const unsigned char* data,
              std::size_t size)
{
    unsigned char head[8];
    PutBig32(head, std::uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size)
        crc = crc32(crc, data, uInt(size));
    unsigned char tail[4];
    PutBig32(tail, std::uint32_t(crc));
    bytes.insert(bytes.end(), head, head + sizeof head);
    bytes.insert(bytes.end(), data, data + size);
    bytes.insert(bytes.end(), tail, tail + sizeof tail);
}

// libpng narrows the window for small images (a 256-byte one is asked of
// zlib as 512) and then writes the narrowest window that fits in the header.
int WindowBits(std::size_t dataSize)
{
    int bits = 15;
    if (dataSize <= 16384) {
        unsigned half = 1U << (bits - 1);
        while (dataSize + 262 <= half) {
            half >>= 1;
            --bits;
        }
    }
    return bits == 8 ? 9 : bits;
}

void NarrowHeader(unsigned char* stream, std::size_t dataSize)
{
    if (dataSize > 16384)
        return;
    unsigned cmf = stream[0];
    if ((cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70)
        return;
    unsigned info = cmf >> 4;
    unsigned half = 1U << (info + 7);
    if (dataSize > half)
        return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && dataSize <= half);
    cmf = (cmf & 0x0f) | (info << 4);
    stream[0] = static_cast<unsigned char>(cmf);
    unsigned flags = stream[1] & 0xe0;
    flags += 0x1f - ((cmf << 8) + flags) % 0x1f;
    stream[1] = static_cast<unsigned char>(flags);
}

// zlib as libpng drives it: each time its 8192-byte buffer fills, an IDAT
// chunk; the first with the narrowest window in its header.
class Deflater {
public:
    // `strategy`: libpng's, Z_FILTERED unless the rows are left unfiltered.
    Deflater(std::size_t dataSize, int strategy, std::vector<unsigned char>& bytes)
        : dataSize(dataSize), bytes(bytes), buffer(kChunkData)
    {
        ok = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits(dataSize), 8,
                          strategy) == Z_OK;
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
    }
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool Add(const unsigned char* data, std::size_t size, bool last)
    {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = uInt(size);
        while (ok) {
            const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            try {  // memory running out is a failed write
                if (stream.avail_out == 0)
                    Emit(buffer.size());
                if (last && result == Z_STREAM_END) {
                    Emit(buffer.size() - stream.avail_out);
                    return true;
                }
            } catch (const std::bad_alloc&) {
                ok = false;
                return false;
            }
            ok = result == Z_OK;
            if (!last && stream.avail_in == 0)
                break;
        }
        return ok;
    }

private:
    void Emit(std::size_t size)
    {
        if (size == 0)
            return;
        if (first)
            NarrowHeader(buffer.data(), dataSize);
        first = false;
        PutChunk(bytes, "IDAT", buffer.data(), size);
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
    }

    std::size_t dataSize;
    std::vector<unsigned char>& bytes;
    std::vector<unsigned char> buffer;
    z_stream stream{};
    bool ok = false;
    bool first = true;
};

// The IDAT chunks of a whole zlib stream, cut as libpng cuts its own.
void PutStream(std::vector<unsigned char>& png, unsigned char* stream, std::size_t size,
               std::size_t dataSize)
{
    NarrowHeader(stream, dataSize);
    for (std::size_t at = 0; at < size; at += kChunkData)
        PutChunk(png, "IDAT", stream + at, std::min(kChunkData, size - at));
}

struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const
    {
        libdeflate_free_compressor(compressor);
    }
};

// libdeflate takes the whole filtered image at once.
bool DeflateAtOnce(const unsigned char* filtered, std::size_t dataSize,
                   std::vector<unsigned char>& png)
{
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(kFastLevel));
    if (!compressor)
        return false;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), dataSize);
    const std::unique_ptr<unsigned char[]> stream(new (std::nothrow) unsigned char[bound]);
    if (!stream)
        return false;
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), filtered, dataSize, stream.get(), bound);
    if (size == 0)
        return false;
    PutStream(png, stream.get(), size, dataSize);
    return true;
}

bool Finish(std::vector<unsigned char>& png, bool deflated, wxMemoryOutputStream& bytes)
{
    if (!deflated)
        return false;
    PutChunk(png, "IEND", nullptr, 0);
    bytes.Write(png.data(), png.size());
    return bytes.IsOk();
}

// Noise over gradients, so that every filter wins somewhere.
wxImage Probe(int width, int height)
{
    wxImage probe(width, height);
    unsigned char* data = probe.GetData();
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, data += 3) {
            seed = seed * 1103515245u + 12345u;
            data[0] = static_cast<unsigned char>(x * 3 + (seed >> 28));
            data[1] = static_cast<unsigned char>(y * 5);
            data[2] = static_cast<unsigned char>(seed >> 20);
        }
    return probe;
}

bool ProbeMatches(const wxImage& probe)
{
    wxMemoryOutputStream toolkit;
    wxMemoryOutputStream ours;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)->SaveFile(const_cast<wxImage*>(&probe), toolkit,
                                                           false) ||
        !PngWriter(PngCompression::Default).Write(probe, ours))
        return false;
    const std::size_t size = std::size_t(toolkit.GetLength());
    if (std::size_t(ours.GetLength()) != size)
        return false;
    std::vector<char> a(size), b(size);
    toolkit.CopyTo(a.data(), size);
    ours.CopyTo(b.data(), size);
    return a == b;
}

// A block, a column and a row: the three sets of filters libpng tries.
bool ProbeImagesMatch()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return ProbeMatches(Probe(67, 45)) && ProbeMatches(Probe(1, 97)) &&
           ProbeMatches(Probe(97, 1));
}

// The check, made once per process.
bool MatchesToolkit()
{
    static const bool matches = ProbeImagesMatch();
    return matches;
}
}  // namespace

bool PngWriter::Takes(const wxImage& image, PngCompression compression)
{
    if (!image.IsOk() || image.HasAlpha() || image.HasMask() || image.HasPalette())
        return false;
    const wxString options[] = {wxIMAGE_OPTION_PNG_FORMAT, wxIMAGE_OPTION_PNG_BITDEPTH,
                               wxIMAGE_OPTION_PNG_FILTER, wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL,
                               wxIMAGE_OPTION_PNG_COMPRESSION_MEM_LEVEL,
                               wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY,
                               wxIMAGE_OPTION_PNG_COMPRESSION_BUFFER_SIZE,
                               wxIMAGE_OPTION_RESOLUTION, wxIMAGE_OPTION_RESOLUTIONX,
                               wxIMAGE_OPTION_RESOLUTIONY, wxIMAGE_OPTION_RESOLUTIONUNIT};
    for (const wxString& option : options)
        if (image.HasOption(option))
            return false;
    return compression == PngCompression::Fast || MatchesToolkit();
}

bool PngWriter::Write(const wxImage& image, wxMemoryOutputStream& bytes) const
{
    const std::size_t width = std::size_t(image.GetWidth());
    const std::size_t height = std::size_t(image.GetHeight());
    const std::size_t rowBytes = width * kPixelBytes;
    const std::size_t filteredBytes = rowBytes + 1;
    const std::size_t dataSize = filteredBytes * height;
    const unsigned char* pixels = image.GetData();

    try {  // memory running out is a failed write
        // The memory stream grows a little at each write: all of it goes in at once.
        static const unsigned char kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
        std::vector<unsigned char> png(kSignature, kSignature + sizeof kSignature);
        unsigned char header[13] = {0, 0, 0, 0, 0, 0, 0, 0,
                                    8, 2, 0, 0, 0};  // 8-bit RGB, deflate, adaptive, no interlace
        PutBig32(header, std::uint32_t(width));
        PutBig32(header + 4, std::uint32_t(height));
        PutChunk(png, "IHDR", header, sizeof header);
        const unsigned char significant[3] = {8, 8, 8};  // the toolkit always adds sBIT
        PutChunk(png, "sBIT", significant, sizeof significant);

        PngRowFilter filter(width, height);
        const std::vector<unsigned char> zeros(rowBytes, 0);
        auto filterRow = [&](std::size_t y, unsigned char* out) {
            filter.Filter(pixels + y * rowBytes,
                          y == 0 ? zeros.data() : pixels + (y - 1) * rowBytes, out);
        };
        bool deflated = false;
        if (compression == PngCompression::Fast) {
            const std::unique_ptr<unsigned char[]> filtered(new (std::nothrow)
                                                                unsigned char[dataSize]);
            if (!filtered)
                return false;
            for (std::size_t y = 0; y < height; ++y)
                filterRow(y, &filtered[y * filteredBytes]);
            deflated = DeflateAtOnce(filtered.get(), dataSize, png);
        } else {
            // zlib fed a row at a time, as libpng feeds it.
            Deflater deflater(dataSize, filter.NoneOnly() ? Z_DEFAULT_STRATEGY : Z_FILTERED, png);
            std::vector<unsigned char> row(filteredBytes);
            deflated = true;
            for (std::size_t y = 0; y < height && deflated; ++y) {
                filterRow(y, row.data());
                deflated = deflater.Add(row.data(), filteredBytes, false);
            }
            deflated = deflated && deflater.Add(nullptr, 0, true);
        }
        return Finish(png, deflated, bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
