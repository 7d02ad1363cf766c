/*
 * Deflates rows of bytes into one zlib stream with two worker threads and the calling one. Deflate
 * cuts the input at the given splits into segments; the workers claim them through a shared
 * counter and parse them, while the joiner on the calling thread works through the same segments
 * and appends to the output. The first worker also computes the Adler-32 checksum, so the trailer
 * can be written only after the threads are joined. MatchesZlib sends one probe stream through
 * both Deflate and DeflateWithZlib and keeps the verdict.
 */
#include "save/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "save/deflate_joiner.h"
#include "save/deflate_matcher.h"
#include "save/deflate_segment.h"

namespace {
// zlib's header for a 32 KiB window at level 6.
constexpr unsigned char kHeader[2] = {0x78, 0x9c};
// Parts of about this size, so that the two threads finish close together
// whatever the content, but not so many that priming and joining them count.
constexpr std::size_t kPartBytes = 2 << 20;
constexpr std::size_t kMostParts = 32;
constexpr std::size_t kThreads = 2;

// Most significant byte first, the order of zlib's trailer: 0x01020304 goes out as 01 02 03 04.
void PutBig32(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

bool ProbeMatches()
{
    if (std::strcmp(zlibVersion(), "1.2.13") != 0)
        return false;
    // Rows like an image's: runs, repeats from the row above, noise.
    const std::size_t rowBytes = 1201;
    const std::size_t rows = 300;
    std::vector<unsigned char> stream(rowBytes * rows + DeflateMatcher::kPadding, 0);
    unsigned seed = 2024;
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < rowBytes; ++x) {
            seed = seed * 1103515245u + 12345u;
            const unsigned char noise = static_cast<unsigned char>(seed >> 24);
            unsigned char& at = stream[y * rowBytes + x];
            if (x == 0)
                at = static_cast<unsigned char>(y % 5);
            else if ((y / 7) % 3 == 0)
                at = static_cast<unsigned char>(x / 40);
            else if (y > 0 && (seed >> 20) % 4 == 0)
                at = stream[(y - 1) * rowBytes + x];
            else
                at = static_cast<unsigned char>(noise & 0x1f);
        }
    // Leaves out the padding: 1201 * 300 = 360300 bytes, above kLeast, so Deflate accepts the
    // probe, with splits at 120100 and 240200.
    const std::size_t size = rowBytes * rows;
    std::vector<unsigned char> ours, theirs;
    return ParallelDeflate::Deflate(stream.data(), rowBytes, rows,
                                    {std::uint32_t(size / 3), std::uint32_t(size * 2 / 3)},
                                    ours) &&
           ParallelDeflate::DeflateWithZlib(stream.data(), rowBytes, rows, theirs) &&
           ours == theirs;
}
}  // namespace

bool ParallelDeflate::MatchesZlib()
{
    // A function-local static: threads that ask at the same time wait for one probe.
    static const bool matches = ProbeMatches();
    return matches;
}

std::vector<std::uint32_t> ParallelDeflate::Splits(std::size_t size)
{
    // At least two parts, one for each worker: 256 KiB gives 0, raised to 2; 7 MiB gives 3; 64 MiB
    // and more give 32.
    const std::size_t parts = std::clamp<std::size_t>(size / kPartBytes, 2, kMostParts);
    std::vector<std::uint32_t> splits;
    for (std::size_t i = 1; i < parts; ++i)
        splits.push_back(std::uint32_t(size * i / parts));
    return splits;
}

bool ParallelDeflate::Deflate(const unsigned char* stream, std::size_t rowBytes,
                              std::size_t rows, const std::vector<std::uint32_t>& splits,
                              std::vector<unsigned char>& zlibStream)
{
    const std::size_t size = rowBytes * rows;
    if (size < kLeast || size > kMost)
        return false;
    const std::size_t outSize = zlibStream.size();
    std::vector<std::unique_ptr<DeflateSegment>> segments;
    std::vector<std::thread> threads;
    std::atomic<std::size_t> nextPart{0};
    uLong adler = adler32(0, nullptr, 0);
    bool done = false;
    try {
        std::uint32_t begin = 0;
        // All segments exist before a thread starts, so the vector never reallocates under a
        // worker that indexes it.
        for (std::size_t i = 0; i <= splits.size(); ++i) {
            const std::uint32_t end = i < splits.size() ? splits[i] : std::uint32_t(size);
            segments.push_back(
                std::make_unique<DeflateSegment>(stream, std::uint32_t(size), begin, end));
            begin = end;
        }
        // Two threads take the parts in order; this one joins them behind.
        for (std::size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // The atomic increment hands each part to one worker; an index past the end stops
                // it.
                for (std::size_t part; (part = nextPart++) < segments.size();)
                    segments[part]->Parse();
                if (t == 0)
                    adler = adler32(adler, stream, uInt(size));
            });
        zlibStream.insert(zlibStream.end(), kHeader, kHeader + sizeof kHeader);
        DeflateJoiner joiner(stream, std::uint32_t(size), rowBytes, rows, segments, zlibStream);
        done = joiner.Run();
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    // Also reached after a caught exception, even with only one thread started: destroying a
    // thread not yet joined would terminate the process, and the workers still use the locals
    // above.
    for (auto& segment : segments)
        segment->Cancel();
    for (std::thread& thread : threads)
        thread.join();
    if (!done) {
        // Drops the header and any blocks already appended, keeping what the caller had.
        zlibStream.resize(outSize);
        return false;
    }
    PutBig32(zlibStream, std::uint32_t(adler));
    return true;
}

bool ParallelDeflate::DeflateWithZlib(const unsigned char* stream, std::size_t rowBytes,
                                      std::size_t rows, std::vector<unsigned char>& zlibStream)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
        return false;
    unsigned char buffer[8192];
    bool ok = true;
    // One pass more than there are rows: the last has no input and only finishes the stream.
    for (std::size_t y = 0; y <= rows && ok; ++y) {
        const bool last = y == rows;
        z.next_in = const_cast<Bytef*>(last ? nullptr : stream + y * rowBytes);
        z.avail_in = last ? 0 : uInt(rowBytes);
        int result;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            zlibStream.insert(zlibStream.end(), buffer, buffer + (sizeof buffer - z.avail_out));
            // Z_BUF_ERROR only means no progress was possible, as when the previous call filled
            // the buffer exactly and nothing was left.
            ok = result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
        } while (ok && (z.avail_out == 0 || (last && result != Z_STREAM_END)));
    }
    deflateEnd(&z);
    return ok;
}
