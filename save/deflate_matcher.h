#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Where zlib's lazy matcher stands at the top of its loop: a match found at
// the byte before and not yet written, or a byte waiting to be written.
struct DeflateParse {
    // Two parses at the same byte in the same Fresh or Calm state go on
    // alike: Fresh, nothing waits; Calm, only a literal waits.
    enum Kind : std::uint8_t { Other = 0, Fresh = 1, Calm = 2 };

    std::uint32_t matchLength = 2;  // below 3: no match waits
    std::uint32_t matchStart = 0;
    bool available = false;         // the byte before waits to be written

    Kind Classify() const
    {
        if (matchLength >= 3)
            return Other;
        return available ? Calm : Fresh;
    }
    bool operator==(const DeflateParse& other) const
    {
        return available == other.available && matchLength == other.matchLength &&
               (matchLength < 3 || matchStart == other.matchStart);
    }
};

// zlib 1.2.13's matcher at level 6 with the filtered strategy and a 32 KiB
// window (libpng's settings), as Debian builds it, over a stream held whole
// in memory: positions are offsets into the stream, not into a sliding
// window. It finds the same matches and makes the same lazy choices as zlib
// at every byte where it starts in zlib's state, but for one case that only
// the window's sliding decides: see MayMeetWindowStart.
class DeflateMatcher {
public:
    static constexpr std::uint32_t kWindow = 32768;
    static constexpr std::uint32_t kMinLookahead = 258 + 3 + 1;
    static constexpr std::uint32_t kMaxDistance = kWindow - kMinLookahead;
    // Readable bytes that must follow the stream (their values never matter).
    static constexpr std::size_t kPadding = 512;

    // A token: a literal byte, or kMatch | (length - 3) << 16 | distance.
    static constexpr std::uint32_t kMatch = 0x80000000u;
    static constexpr std::uint32_t kNoToken = 0xffffffffu;
    // The bytes a token stands for.
    static std::uint32_t TokenLength(std::uint32_t token)
    {
        return token & kMatch ? ((token >> 16) & 0xff) + 3 : 1;
    }

    // `data` holds `size` bytes and kPadding more.
    DeflateMatcher(const unsigned char* data, std::uint32_t size);

    // The hash chains as zlib's are when its loop reaches `position`.
    void Prime(std::uint32_t position);

    // True when zlib would treat the chain's head at `position` as empty if,
    // and only if, its window slid at this very turn of its loop: the head
    // lies at a multiple of the window size exactly kMaxDistance back.
    // Call before Step.
    bool MayMeetWindowStart(std::uint32_t position) const
    {
        return ((position + kMinLookahead) & (kWindow - 1)) == 0 &&
               position >= kWindow + kMaxDistance && size - position >= 3 &&
               head[Hash(position)] == position - kMaxDistance;
    }

    // One turn of zlib's loop at `position`, which a head at `emptyAt` (the
    // window's start) does not match: sets `token` (or kNoToken) and returns
    // where the next turn begins.
    std::uint32_t Step(std::uint32_t position, DeflateParse& parse, std::uint32_t emptyAt,
                       std::uint32_t& token)
    {
        const std::uint32_t lookahead = size - position;
        std::uint32_t headPosition = 0;
        if (lookahead >= 3)
            headPosition = Insert(position);
        const std::uint32_t previousLength = parse.matchLength;
        const std::uint32_t previousMatch = parse.matchStart;
        parse.matchLength = 2;
        if (headPosition != 0 && headPosition != emptyAt && previousLength < kMaxLazy &&
            position - headPosition <= kMaxDistance) {
            parse.matchLength =
                LongestMatch(position, headPosition, previousLength, lookahead, parse.matchStart);
            if (parse.matchLength <= 5)  // the filtered strategy drops short matches
                parse.matchLength = 2;
        }
        if (previousLength >= 3 && parse.matchLength <= previousLength) {
            token = kMatch | (previousLength - 3) << 16 | (position - 1 - previousMatch);
            const std::uint32_t last = position + previousLength - 2;
            const std::uint32_t lastInserted = size >= 3 ? std::min(last, size - 3) : 0;
            for (std::uint32_t p = position + 1; p <= lastInserted; ++p)
                Insert(p);
            parse.available = false;
            parse.matchLength = 2;
            return last + 1;
        }
        token = parse.available ? data[position - 1] : kNoToken;
        parse.available = true;
        return position + 1;
    }

private:
    static constexpr std::uint32_t kMaxLazy = 16;
    static constexpr std::uint32_t kHashMask = (1u << 15) - 1;

    std::uint32_t Hash(std::uint32_t position) const
    {
        return ((std::uint32_t(data[position]) << 10) ^ (std::uint32_t(data[position + 1]) << 5) ^
                data[position + 2]) &
               kHashMask;
    }
    std::uint32_t Insert(std::uint32_t position)
    {
        std::uint32_t& first = head[Hash(position)];
        const std::uint32_t before = first;
        chain[position & (kWindow - 1)] = before;
        first = position;
        return before;
    }
    std::uint32_t LongestMatch(std::uint32_t position, std::uint32_t candidate,
                               std::uint32_t previousLength, std::uint32_t lookahead,
                               std::uint32_t& matchStart) const;

    const unsigned char* data;
    std::uint32_t size;
    std::vector<std::uint32_t> head;
    std::vector<std::uint32_t> chain;
};
