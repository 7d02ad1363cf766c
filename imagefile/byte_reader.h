#pragma once
// Bounds-checked reading of little- and big-endian fields from a byte buffer,
// with the toolkit streams' habit of reporting the end as -1 from GetC.

#include <cstddef>
#include <cstdint>

class ByteReader {
public:
    ByteReader(const unsigned char* data, std::size_t size, std::size_t pos = 0)
        : data(data), size(size), pos(pos > size ? size : pos)
    {
    }

    std::size_t Pos() const { return pos; }
    std::size_t Left() const { return size - pos; }
    const unsigned char* Here() const { return data + pos; }

    // The next byte, or -1 at the end.
    int GetC() { return pos < size ? data[pos++] : -1; }

    // Moves on by `n` bytes; false, with the position at the end, when fewer are left.
    bool Skip(std::uint64_t n)
    {
        if (n > Left()) {
            pos = size;
            return false;
        }
        pos += std::size_t(n);
        return true;
    }

    bool Seek(std::uint64_t to)
    {
        if (to > size)
            return false;
        pos = std::size_t(to);
        return true;
    }

    bool U16LE(std::uint32_t& v) { return Read(2, false, v); }
    bool U32LE(std::uint32_t& v) { return Read(4, false, v); }
    bool U16BE(std::uint32_t& v) { return Read(2, true, v); }
    bool U32BE(std::uint32_t& v) { return Read(4, true, v); }

private:
    bool Read(int n, bool bigEndian, std::uint32_t& v)
    {
        if (Left() < std::size_t(n)) {
            pos = size;
            return false;
        }
        v = 0;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t b = data[pos + i];
            v |= bigEndian ? b << (8 * (n - 1 - i)) : b << (8 * i);
        }
        pos += n;
        return true;
    }

    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};
