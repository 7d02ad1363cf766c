/*
 * Fills and walks the hash chains behind Step. `head` gives the latest position of each hash, and
 * `chain`, indexed modulo kWindow, the one before it; 0 marks the end, so no match starts at the
 * stream's first byte. Prime rebuilds both when a parse starts in mid-stream.
 */
#include "save/deflate_matcher.h"

namespace {
constexpr std::uint32_t kMaxMatch = 258;
constexpr std::uint32_t kMaxChain = 128;
constexpr std::uint32_t kGoodLength = 8;
constexpr std::uint32_t kNiceLength = 128;

std::uint16_t Pair(const unsigned char* at)
{
    std::uint16_t pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}
}  // namespace

DeflateMatcher::DeflateMatcher(const unsigned char* data, std::uint32_t size)
    : data(data), size(size), head(kHashMask + 1, 0), chain(kWindow, 0)
{
}

void DeflateMatcher::Prime(std::uint32_t position)
{
    std::fill(head.begin(), head.end(), 0);
    std::fill(chain.begin(), chain.end(), 0);
    // A hash reads three bytes, so the last position to go in is size - 3: for size 10, p stops
    // after 7. Below 3 bytes, size - 2 would wrap.
    const std::uint32_t end = std::min(position, size >= 3 ? size - 2 : 0);
    for (std::uint32_t p = position > kWindow ? position - kWindow : 0; p < end; ++p)
        Insert(p);
}

// zlib's longest_match as Debian builds it (with UNALIGNED_OK: two bytes
// compared at a time), with the same early outs, so that among equally long
// matches it keeps the same one. The byte at offset 2 is never compared:
// equal hashes and equal first two bytes make it equal.
std::uint32_t DeflateMatcher::LongestMatch(std::uint32_t position, std::uint32_t candidate,
                                           std::uint32_t previousLength,
                                           std::uint32_t lookahead,
                                           std::uint32_t& matchStart) const
{
    std::uint32_t chainLength = kMaxChain;
    const unsigned char* scan = data + position;
    int bestLength = int(previousLength);
    int niceLength = int(std::min(kNiceLength, lookahead));
    const std::uint32_t limit = position > kMaxDistance ? position - kMaxDistance : 0;
    const unsigned char* scanEndAt = scan + kMaxMatch - 1;
    const std::uint16_t scanStart = Pair(scan);
    std::uint16_t scanEnd = Pair(scan + bestLength - 1);
    if (previousLength >= kGoodLength)
        chainLength >>= 2;
    do {
        const unsigned char* match = data + candidate;
        // A rejected candidate still costs a link: `continue` goes to the loop's condition, which
        // counts chainLength down.
        if (Pair(match + bestLength - 1) != scanEnd || Pair(match) != scanStart)
            continue;
        const unsigned char* s = scan + 1;
        const unsigned char* m = match + 1;
        do {
        } while (Pair(s += 2) == Pair(m += 2) && Pair(s += 2) == Pair(m += 2) &&
                 Pair(s += 2) == Pair(m += 2) && Pair(s += 2) == Pair(m += 2) &&
                 s < scanEndAt);
        if (*s == *m)
            ++s;
        // This equals s - scan. If the bytes first differ at offset 6, the pair at 5 fails, s
        // moves on to 6 and length is 6.
        const int length = int(kMaxMatch - 1) - int(scanEndAt - s);
        if (length > bestLength) {
            matchStart = candidate;
            bestLength = length;
            if (length >= niceLength)
                break;
            scanEnd = Pair(scan + bestLength - 1);
        }
    } while ((candidate = chain[candidate & (kWindow - 1)]) > limit && --chainLength != 0);
    // The comparison may run on into the padding, so the match is cut to the bytes left: 258 found
    // with 5 left gives 5.
    return std::uint32_t(bestLength) <= lookahead ? std::uint32_t(bestLength) : lookahead;
}
