#include "save/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "save/deflate_matcher.h"
#include "save/deflate_segment.h"
#include "save/deflate_window.h"
#include "third_party/zlib/deflate_blocks.h"

namespace {
// zlib's header for a 32 KiB window at level 6.
constexpr unsigned char kHeader[2] = {0x78, 0x9c};
// Parts of about this size, so that the two threads finish close together
// whatever the content, but not so many that priming and joining them count.
constexpr std::size_t kPartBytes = 2 << 20;
constexpr std::size_t kMostParts = 32;
constexpr std::size_t kThreads = 2;

std::uint32_t Length(std::uint32_t token)
{
    return token & DeflateMatcher::kMatch ? ((token >> 16) & 0xff) + 3 : 1;
}

// Walks the joined parse turn by turn as zlib's loop would, so that the
// window's start is known wherever it matters, and writes the blocks.
class Joiner {
public:
    Joiner(const unsigned char* data, std::uint32_t size, std::size_t rowBytes,
           std::size_t rows, std::vector<std::unique_ptr<DeflateSegment>>& segments,
           std::vector<unsigned char>& out)
        : data(data), size(size), window(rowBytes, rows), segments(segments), out(out),
          matcher(data, size), blocks(deflate_blocks_new(), deflate_blocks_free),
          cursors(segments.size())
    {
        if (!blocks)
            throw std::bad_alloc();
        for (std::size_t i = 0; i < segments.size(); ++i)
            cursors[i].covered = segments[i]->Begin();
    }

    // False when a part failed.
    bool Run()
    {
        // The first part begins in zlib's own first state.
        std::size_t part = 0;
        for (;;) {
            DeflateSegment::Turn from;
            const Copied copied = Copy(part, from);
            if (copied == Copied::Failed)
                return false;
            if (copied == Copied::StreamDone)
                return true;
            if (copied == Copied::PartEnded)
                segments[part++]->Release();
            const int parsed = Parse(from, part);
            if (parsed <= 0)
                return parsed == 0;
        }
    }

private:
    struct Cursor {
        std::uint64_t token = 0;      // the next token of the part to take
        std::uint64_t published = 0;  // tokens known published
        std::uint32_t covered = 0;    // where that token begins
        std::size_t uncertain = 0;    // the next turn of the part to check
    };

    enum class Copied { StreamDone, Diverged, PartEnded, Failed };

    // Takes the part's tokens from its cursor up to where zlib's parse leaves
    // the part's (a turn the window decides, or the part's end): `from`.
    Copied Copy(std::size_t part, DeflateSegment::Turn& from)
    {
        DeflateSegment& segment = *segments[part];
        Cursor& cursor = cursors[part];
        for (;;) {
            if (cursor.token == cursor.published &&
                (!segment.WaitForToken(cursor.token, cursor.published) ||
                 cursor.token == cursor.published))
                break;
            const std::uint32_t token = segment.Token(cursor.token);
            const std::uint32_t q = cursor.covered;
            // The token at q is written at the turn after q.
            if (ReachSure(part, q, from) || ReachSure(part, q + 1, from))
                return Copied::Diverged;
            Emit(token);
            ++cursor.token;
            cursor.covered += Length(token);
        }
        if (!segment.WaitForEnd())
            return Copied::Failed;
        from = segment.End();
        if (part + 1 < segments.size())
            return Copied::PartEnded;
        window.Reach(size);
        Finish(from.parse);
        return Copied::StreamDone;
    }

    // Reaches a turn of the part's parse; true, with the turn in `turn`,
    // where zlib's window start makes zlib choose otherwise there.
    bool ReachSure(std::size_t part, std::uint32_t position, DeflateSegment::Turn& turn)
    {
        window.Reach(position);
        const DeflateSegment::Turn* at = UncertainAt(part, position);
        if (!at || window.Start() != position - DeflateMatcher::kMaxDistance)
            return false;
        turn = *at;
        return true;
    }

    const DeflateSegment::Turn* UncertainAt(std::size_t part, std::uint32_t position)
    {
        if (((position + DeflateMatcher::kMinLookahead) & (DeflateMatcher::kWindow - 1)) != 0)
            return nullptr;
        const DeflateSegment& segment = *segments[part];
        Cursor& cursor = cursors[part];
        const std::size_t count = segment.UncertainCount();
        while (cursor.uncertain < count && segment.Uncertain()[cursor.uncertain].position < position)
            ++cursor.uncertain;
        if (cursor.uncertain < count && segment.Uncertain()[cursor.uncertain].position == position)
            return &segment.Uncertain()[cursor.uncertain];
        return nullptr;
    }

    // zlib's own parse from `from` until it meets that of part `next` (or of
    // a later one, `next` moving on), whose tokens then follow. 1: joined;
    // 0: the stream is done; -1: a part failed.
    int Parse(const DeflateSegment::Turn& from, std::size_t& next)
    {
        matcher.Prime(from.position);
        DeflateParse parse = from.parse;
        std::uint32_t position = from.position;
        for (;;) {
            window.Reach(position);
            if (position > from.position) {
                const int joined = TryJoin(position, parse, next);
                if (joined < 0)
                    return -1;
                if (joined > 0)
                    return 1;
            }
            if (position == size) {
                Finish(parse);
                return 0;
            }
            std::uint32_t token;
            position = matcher.Step(position, parse, window.Start(), token);
            if (token != DeflateMatcher::kNoToken)
                Emit(token);
        }
    }

    // 1 when part `next` (or a later one, `next` moving on) has reached this
    // turn in the same state, its cursor then at the token that follows.
    int TryJoin(std::uint32_t position, const DeflateParse& parse, std::size_t& next)
    {
        const DeflateParse::Kind kind = parse.Classify();
        if (kind == DeflateParse::Other)
            return 0;
        while (next < segments.size() && position >= segments[next]->Begin()) {
            DeflateSegment& segment = *segments[next];
            if (!segment.WaitForTurns(position))
                return -1;
            if (!segment.EndsBefore(position))
                break;
            segments[next++]->Release();
        }
        if (next >= segments.size() || position < segments[next]->Begin())
            return 0;
        DeflateSegment& segment = *segments[next];
        if (segment.KindAt(position) != kind)
            return 0;
        const DeflateSegment::Turn* at = UncertainAt(next, position);
        if (at && window.Start() == position - DeflateMatcher::kMaxDistance)
            return 0;
        // The part's tokens before this turn end where ours do.
        Cursor& cursor = cursors[next];
        while (cursor.covered < covered) {
            if (cursor.token == cursor.published &&
                (!segment.WaitForToken(cursor.token, cursor.published) ||
                 cursor.token == cursor.published))
                return -1;
            const std::uint32_t length = Length(segment.Token(cursor.token));
            if (cursor.covered + length > covered)
                return 0;
            cursor.covered += length;
            ++cursor.token;
        }
        return cursor.covered == covered ? 1 : 0;
    }

    void Emit(std::uint32_t token)
    {
        const bool full =
            token & DeflateMatcher::kMatch
                ? deflate_blocks_tally(blocks.get(), token & 0xffff, (token >> 16) & 0xff)
                : deflate_blocks_tally(blocks.get(), 0, token);
        covered += Length(token);
        if (full)
            Flush(false);
    }

    // After the loop: the byte still waiting, then the last block, whatever
    // the tally says.
    void Finish(const DeflateParse& parse)
    {
        if (parse.available)
            deflate_blocks_tally(blocks.get(), 0, data[size - 1]);
        covered = size;
        Flush(true);
    }

    void Flush(bool last)
    {
        const unsigned char* stored = blockStart >= window.Start() ? data + blockStart : nullptr;
        deflate_blocks_flush(blocks.get(), stored, covered - blockStart, last);
        blockStart = covered;
        std::size_t pending = 0;
        const unsigned char* bytes = deflate_blocks_pending(blocks.get(), &pending);
        out.insert(out.end(), bytes, bytes + pending);
        deflate_blocks_take(blocks.get());
    }

    const unsigned char* data;
    std::uint32_t size;
    DeflateWindow window;
    std::vector<std::unique_ptr<DeflateSegment>>& segments;
    std::vector<unsigned char>& out;
    DeflateMatcher matcher;
    std::unique_ptr<deflate_blocks, void (*)(deflate_blocks*)> blocks;
    std::vector<Cursor> cursors;
    std::uint32_t covered = 0;
    std::uint32_t blockStart = 0;
};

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
    static const bool matches = ProbeMatches();
    return matches;
}

std::vector<std::uint32_t> ParallelDeflate::Splits(std::size_t size)
{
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
    if (size < kLeast || size > 0x7fffffffu)
        return false;
    const std::size_t outSize = zlibStream.size();
    std::vector<std::unique_ptr<DeflateSegment>> segments;
    std::vector<std::thread> threads;
    std::atomic<std::size_t> nextPart{0};
    uLong adler = adler32(0, nullptr, 0);
    bool done = false;
    try {
        std::uint32_t begin = 0;
        for (std::size_t i = 0; i <= splits.size(); ++i) {
            const std::uint32_t end = i < splits.size() ? splits[i] : std::uint32_t(size);
            segments.push_back(std::make_unique<DeflateSegment>(stream, std::uint32_t(size), begin, end));
            begin = end;
        }
        // Two threads take the parts in order; this one joins them behind.
        for (std::size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t part; (part = nextPart++) < segments.size();)
                    segments[part]->Parse();
                if (t == 0)
                    adler = adler32(adler, stream, uInt(size));
            });
        zlibStream.insert(zlibStream.end(), kHeader, kHeader + sizeof kHeader);
        Joiner joiner(stream, std::uint32_t(size), rowBytes, rows, segments, zlibStream);
        done = joiner.Run();
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    for (auto& segment : segments)
        segment->Cancel();
    for (std::thread& thread : threads)
        thread.join();
    if (!done) {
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
            ok = result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
        } while (ok && (z.avail_out == 0 || (last && result != Z_STREAM_END)));
    }
    deflateEnd(&z);
    return ok;
}
