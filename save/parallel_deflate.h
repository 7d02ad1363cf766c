#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The zlib stream that the shared zlib 1.2.13 writes for a stream handed over
// a row at a time at libpng's settings (level 6, memLevel 8, the filtered
// strategy, a 32 KiB window), made on several threads: two take the parts
// of the stream in turn and parse each as if zlib began there; the calling
// thread follows, joins the parts where their parses meet zlib's (parsing
// itself between them) and writes the blocks with zlib's own tree code.
// Every byte is zlib's.
class ParallelDeflate {
public:
    // Streams shorter than this go to zlib: a part must hold a window and more.
    static constexpr std::size_t kLeast = 256 * 1024;
    // Positions are 32-bit.
    static constexpr std::size_t kMost = 0x7fffffff - 4096;

    // True when the shared zlib is the version copied here, and a probe
    // stream made both ways gives the same bytes; checked once per process.
    static bool MatchesZlib();
    // True when Deflate takes a stream of `size` bytes (and zlib matches).
    static bool Takes(std::size_t size)
    {
        return size >= kLeast && size <= kMost && MatchesZlib();
    }

    // Where the parts begin for a stream of `size` bytes on two threads.
    static std::vector<std::uint32_t> Splits(std::size_t size);

    // Appends to `zlibStream` the deflated `rows` rows of `rowBytes` bytes in
    // `stream`, which DeflateMatcher::kPadding readable bytes must follow;
    // the parts begin at 0 and at each of `splits` (increasing, each at least
    // a window past the one before and before the stream's end). False,
    // `zlibStream` as it was, when a thread or memory is refused.
    static bool Deflate(const unsigned char* stream, std::size_t rowBytes, std::size_t rows,
                        const std::vector<std::uint32_t>& splits,
                        std::vector<unsigned char>& zlibStream);

    // The same bytes from the shared zlib alone; false if it fails.
    static bool DeflateWithZlib(const unsigned char* stream, std::size_t rowBytes,
                                std::size_t rows, std::vector<unsigned char>& zlibStream);
};
