#include "save/deflate_joiner.h"

#include <new>

DeflateJoiner::DeflateJoiner(const unsigned char* data, std::uint32_t size,
                             std::size_t rowBytes, std::size_t rows,
                             std::vector<std::unique_ptr<DeflateSegment>>& segments,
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

bool DeflateJoiner::Run()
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

// Takes the part's tokens from its cursor up to where zlib's parse leaves
// the part's (a turn the window decides, or the part's end): `from`.
DeflateJoiner::Copied DeflateJoiner::Copy(std::size_t part, DeflateSegment::Turn& from)
{
    DeflateSegment& segment = *segments[part];
    Cursor& cursor = cursors[part];
    for (;;) {
        if (!TokenReady(segment, cursor))
            break;
        const std::uint32_t token = segment.Token(cursor.token);
        const std::uint32_t q = cursor.covered;
        // The token at q is written at the turn after q.
        if (ReachSure(part, q, from) || ReachSure(part, q + 1, from))
            return Copied::Diverged;
        Emit(token);
        ++cursor.token;
        cursor.covered += DeflateMatcher::TokenLength(token);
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
bool DeflateJoiner::ReachSure(std::size_t part, std::uint32_t position, DeflateSegment::Turn& turn)
{
    window.Reach(position);
    const DeflateSegment::Turn* at = UncertainAt(part, position);
    if (!at || window.Start() != position - DeflateMatcher::kMaxDistance)
        return false;
    turn = *at;
    return true;
}

const DeflateSegment::Turn* DeflateJoiner::UncertainAt(std::size_t part, std::uint32_t position)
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
int DeflateJoiner::Parse(const DeflateSegment::Turn& from, std::size_t& next)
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
int DeflateJoiner::TryJoin(std::uint32_t position, const DeflateParse& parse, std::size_t& next)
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
        if (!TokenReady(segment, cursor))
            return -1;
        const std::uint32_t length = DeflateMatcher::TokenLength(segment.Token(cursor.token));
        if (cursor.covered + length > covered)
            return 0;
        cursor.covered += length;
        ++cursor.token;
    }
    return cursor.covered == covered ? 1 : 0;
}

// The part has published the token at the cursor (waiting for it if need
// be); false when the part ended, or failed, first.
bool DeflateJoiner::TokenReady(DeflateSegment& segment, Cursor& cursor)
{
    return cursor.token < cursor.published ||
           (segment.WaitForToken(cursor.token, cursor.published) &&
            cursor.token < cursor.published);
}

void DeflateJoiner::Emit(std::uint32_t token)
{
    const bool full =
        token & DeflateMatcher::kMatch
            ? deflate_blocks_tally(blocks.get(), token & 0xffff, (token >> 16) & 0xff)
            : deflate_blocks_tally(blocks.get(), 0, token);
    covered += DeflateMatcher::TokenLength(token);
    if (full)
        Flush(false);
}

// After the loop: the byte still waiting, then the last block, whatever
// the tally says.
void DeflateJoiner::Finish(const DeflateParse& parse)
{
    if (parse.available)
        deflate_blocks_tally(blocks.get(), 0, data[size - 1]);
    covered = size;
    Flush(true);
}

void DeflateJoiner::Flush(bool last)
{
    const unsigned char* stored = blockStart >= window.Start() ? data + blockStart : nullptr;
    deflate_blocks_flush(blocks.get(), stored, covered - blockStart, last);
    blockStart = covered;
    std::size_t pending = 0;
    const unsigned char* bytes = deflate_blocks_pending(blocks.get(), &pending);
    out.insert(out.end(), bytes, bytes + pending);
    deflate_blocks_take(blocks.get());
}
