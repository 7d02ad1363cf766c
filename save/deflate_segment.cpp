/*
 * Parses one stretch of the stream on a writing thread while a reading thread follows. Parse fills
 * the tokens, kinds and uncertain turns without the lock, then Publish raises the counts under it;
 * the waits sleep on those counts, and the reader may touch only what they cover. The containers
 * get their full size in the constructor, so nothing moves under the reader.
 */
#include "save/deflate_segment.h"

#include <new>

namespace {
constexpr std::uint32_t kTurnsPerPublish = 4096;
}

DeflateSegment::DeflateSegment(const unsigned char* data, std::uint32_t size,
                               std::uint32_t begin, std::uint32_t end)
    : data(data), size(size), begin(begin), stopAt(end), publishedPosition(begin)
{
    // A last turn may lie a match past `end`.
    const std::size_t span = std::size_t(end - begin) + 258 + 8;
    // A token covers at least one byte, so `span` bounds their number. Only the pointers are made
    // here: a span of 65802 gives 3.
    chunks.resize(span / kChunkTokens + 2);
    kinds.assign(span / 4 + 1, 0);
    uncertain.reserve(span / DeflateMatcher::kWindow + 2);
}

void DeflateSegment::Parse()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (cancelled)
            return;
    }
    try {
        DeflateMatcher matcher(data, size);
        matcher.Prime(begin);
        DeflateParse parse;
        std::uint32_t position = begin;
        std::uint64_t tokens = 0;
        std::uint32_t turns = 0;
        for (;;) {
            const std::uint32_t at = position - begin;
            // Written before the end test, so the turn where the segment stops has its kind too
            // and can still be joined. Offset 6 goes to byte 1, bits 4 and 5; offsets inside a
            // match stay 0, Other.
            kinds[at >> 2] |= static_cast<unsigned char>(parse.Classify() << (2 * (at & 3)));
            if (stopAt == size ? position >= size : position >= stopAt)
                break;
            if (matcher.MayMeetWindowStart(position))
                uncertain.push_back({position, tokens, parse});
            std::uint32_t token;
            // With 0 as the window's start, no head is refused for a slide; the turns where one
            // could matter were noted above for the reader to settle.
            position = matcher.Step(position, parse, 0, token);
            if (token != DeflateMatcher::kNoToken)
                PushToken(token, tokens++);
            if (++turns == kTurnsPerPublish) {
                turns = 0;
                Publish(position, tokens, false);
                std::lock_guard<std::mutex> lock(mutex);
                if (cancelled)
                    return;
            }
        }
        // Set before `done` is published, because the reader looks at `end` once it sees `done`.
        end = {position, tokens, parse};
        Publish(position, tokens, true);
    } catch (const std::bad_alloc&) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            failed = true;
            done = true;
        }
        changed.notify_all();
    }
}

void DeflateSegment::PushToken(std::uint32_t token, std::uint64_t index)
{
    std::unique_ptr<std::uint32_t[]>& chunk = chunks[index / kChunkTokens];
    if (!chunk)
        chunk.reset(new std::uint32_t[kChunkTokens]);
    chunk[index % kChunkTokens] = token;
}

void DeflateSegment::Publish(std::uint32_t position, std::uint64_t tokens, bool finished)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        publishedPosition = position;
        // The counts rise under one lock, so a reader that sees a token also sees the uncertain
        // turns noted before it.
        publishedTokens = tokens;
        publishedUncertain = uncertain.size();
        done = finished;
    }
    changed.notify_all();
}

void DeflateSegment::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
    }
    changed.notify_all();
}

bool DeflateSegment::WaitForTurns(std::uint32_t position)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Kinds share bytes: only whole bytes below the published turn are read.
    changed.wait(lock, [&] {
        // With begin 1000 and 1010 published, turns up to 1007 may be read; the byte for 1008 to
        // 1011 may still be changing.
        return done || cancelled ||
               begin + ((publishedPosition - begin) & ~std::uint32_t(3)) > position;
    });
    return !failed && !cancelled;
}

bool DeflateSegment::WaitForToken(std::uint64_t index, std::uint64_t& published)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return done || cancelled || publishedTokens > index; });
    // Handing back the whole count lets the reader take the tokens below it without locking again.
    published = publishedTokens;
    return !failed && !cancelled;
}

bool DeflateSegment::EndsBefore(std::uint32_t position) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // A position equal to the end is not past it: that turn still belongs to this segment.
    return done && position > end.position;
}

bool DeflateSegment::WaitForEnd()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return done || cancelled; });
    return !failed && !cancelled;
}

std::size_t DeflateSegment::UncertainCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return publishedUncertain;
}

DeflateParse::Kind DeflateSegment::KindAt(std::uint32_t position) const
{
    if (position < begin)
        return DeflateParse::Other;
    const std::size_t at = position - begin;
    if (at / 4 >= kinds.size())
        return DeflateParse::Other;
    return DeflateParse::Kind((kinds[at / 4] >> (2 * (at % 4))) & 3);
}

void DeflateSegment::Release()
{
    // Swapping gives the memory back, where clear() would keep the capacity. `end` and `uncertain`
    // stay readable, but Token must not be called any more.
    std::vector<std::unique_ptr<std::uint32_t[]>>().swap(chunks);
    std::vector<unsigned char>().swap(kinds);
}
