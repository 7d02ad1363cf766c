#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "save/deflate_matcher.h"

// A stretch of the stream parsed on a thread of its own from a fresh start,
// as if zlib began there: its tokens, the state of each turn of the loop,
// and the turns where the window's sliding may have decided otherwise. A
// reader on another thread takes them as they are published.
class DeflateSegment {
public:
    // A turn of the loop: where, the tokens written before it, the state.
    struct Turn {
        std::uint32_t position = 0;
        std::uint64_t tokens = 0;
        DeflateParse parse;
    };

    // Parses from `begin` up to the first turn at or past `end`; a segment
    // whose end is the stream's size parses it to its end.
    DeflateSegment(const unsigned char* data, std::uint32_t size, std::uint32_t begin,
                   std::uint32_t end);

    // The writing thread. Never throws: a failure is published.
    void Parse();
    // Either thread: stops Parse soon.
    void Cancel();

    // The reading thread. Each waits until what it asks for is published;
    // false when the segment failed or was cancelled first.
    bool WaitForTurns(std::uint32_t position);  // turns before and at `position`
    // Sets `published` to the tokens published so far, more than `index`
    // unless the segment ended first.
    bool WaitForToken(std::uint64_t index, std::uint64_t& published);
    bool WaitForEnd();
    // After WaitForTurns(position): the segment ended before `position`.
    bool EndsBefore(std::uint32_t position) const;

    std::uint32_t Begin() const { return begin; }
    std::uint32_t Token(std::uint64_t index) const
    {
        return chunks[index / kChunkTokens][index % kChunkTokens];
    }
    // After WaitForTurns(position).
    DeflateParse::Kind KindAt(std::uint32_t position) const;
    // The turns whose window start may matter, in order; the first
    // UncertainCount() of them are published.
    const std::vector<Turn>& Uncertain() const { return uncertain; }
    std::size_t UncertainCount() const;
    // After WaitForEnd: the turn where it stopped, not taken.
    const Turn& End() const { return end; }
    // After WaitForEnd, once its tokens are taken: frees them.
    void Release();

private:
    static constexpr std::size_t kChunkTokens = 1 << 16;

    void Publish(std::uint32_t position, std::uint64_t tokens, bool done);
    void PushToken(std::uint32_t token, std::uint64_t index);

    const unsigned char* data;
    std::uint32_t size;
    std::uint32_t begin;
    std::uint32_t stopAt;
    std::vector<std::unique_ptr<std::uint32_t[]>> chunks;
    std::vector<unsigned char> kinds;  // two bits a position from `begin`
    std::vector<Turn> uncertain;       // reserved whole: never moves
    Turn end;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t publishedPosition;  // from `begin`: turns before it are written
    std::uint64_t publishedTokens = 0;
    std::size_t publishedUncertain = 0;
    bool done = false;
    bool failed = false;
    bool cancelled = false;
};
