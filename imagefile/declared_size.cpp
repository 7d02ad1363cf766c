#include "imagefile/declared_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imagefile/byte_reader.h"

namespace {

bool StartsWith(const unsigned char* data, std::size_t size, const char* magic, std::size_t n)
{
    return size >= n && std::memcmp(data, magic, n) == 0;
}

std::uint64_t Product(std::uint64_t width, std::uint64_t height)
{
    return width * height;
}

std::uint64_t Png(ByteReader in)
{
    std::uint32_t width, height;
    return in.Seek(16) && in.U32BE(width) && in.U32BE(height) ? Product(width, height) : 0;
}

std::uint64_t Gif(ByteReader in)
{
    std::uint32_t width, height;
    return in.Seek(6) && in.U16LE(width) && in.U16LE(height) ? Product(width, height) : 0;
}

std::uint64_t Bmp(ByteReader in)
{
    std::uint32_t headerSize, width, height;
    if (!in.Seek(14) || !in.U32LE(headerSize))
        return 0;
    if (headerSize == 12)
        return in.U16LE(width) && in.U16LE(height) ? Product(width, height) : 0;
    if (!in.U32LE(width) || !in.U32LE(height))
        return 0;
    const std::int64_t rows = std::int32_t(height);
    return Product(width, std::uint64_t(rows < 0 ? -rows : rows));
}

// The largest entry of the icon directory (a 0 byte means 256).
std::uint64_t Icon(ByteReader in)
{
    std::uint32_t count;
    if (!in.Seek(4) || !in.U16LE(count))
        return 0;
    std::uint64_t largest = 0;
    for (std::uint32_t i = 0; i < count && in.Left() >= 16; ++i) {
        const int width = in.GetC(), height = in.GetC();
        largest = std::max(largest, Product(width ? width : 256, height ? height : 256));
        in.Skip(14);
    }
    return largest;
}

std::uint64_t Jpeg(ByteReader in)
{
    in.Seek(2);
    for (;;) {
        int marker = in.GetC();
        while (marker >= 0 && marker != 0xFF)
            marker = in.GetC();
        while (marker == 0xFF)
            marker = in.GetC();
        if (marker < 0 || marker == 0xD9 || marker == 0xDA)
            return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        std::uint32_t length, height, width;
        if (!in.U16BE(length))
            return 0;
        // SOF0..SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return in.Skip(1) && in.U16BE(height) && in.U16BE(width) ? Product(width, height) : 0;
        if (length < 2 || !in.Skip(length - 2))
            return 0;
    }
}

// The first string of the text holds "width height colours chars-per-pixel".
std::uint64_t Xpm(const unsigned char* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t quote = text.find('"', text.find("{"));
    unsigned width, height;
    if (quote == std::string::npos ||
        std::sscanf(text.c_str() + quote + 1, "%u %u", &width, &height) != 2)
        return 0;
    return Product(width, height);
}

}  // namespace

std::uint64_t DeclaredPixels(const unsigned char* data, std::size_t size)
{
    const ByteReader in(data, size);
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        return Png(in);
    if (StartsWith(data, size, "GIF8", 4))
        return Gif(in);
    if (StartsWith(data, size, "BM", 2))
        return Bmp(in);
    if (StartsWith(data, size, "\0\0\1\0", 4) || StartsWith(data, size, "\0\0\2\0", 4))
        return Icon(in);
    if (StartsWith(data, size, "\xFF\xD8", 2))
        return Jpeg(in);
    if (StartsWith(data, size, "/* XPM */", 9))
        return Xpm(data, size);
    return 0;
}

std::uint64_t DeclaredPixelsOfFile(const wxString& path)
{
    // Only a regular file: opening a FIFO to read would wait for a writer.
    struct stat st;
    if (stat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const int fd = open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Read before it is looked at: no need to clear it first, once per template.
    constexpr std::size_t kHead = 64 * 1024;
    const std::unique_ptr<unsigned char[]> head(new unsigned char[kHead]);
    const ssize_t got = read(fd, head.get(), kHead);
    close(fd);
    return got > 0 ? DeclaredPixels(head.get(), std::size_t(got)) : 0;
}
