#pragma once

#include <cstdint>

// Where zlib's 64 KiB window starts in the stream as its matching loop goes:
// it slides by 32 KiB at a refill once the loop is far enough in, and when it
// refills depends on how the stream was handed over (here a row at a time,
// then an empty finishing call, as libpng does) and on where the loop's turns
// fall. Two things in the output hang on it: a chain head at the window's
// first byte matches nothing, and a block whose start has slid out cannot be
// stored as it is.
class DeflateWindow {
public:
    DeflateWindow(std::uint64_t rowBytes, std::uint64_t rows);

    // zlib's loop has come to a turn at `position`; turns come in order and a
    // repeat does nothing.
    void Reach(std::uint32_t position)
    {
        if (position == reached)
            return;
        reached = position;
        if (fed - position < kMinLookahead)
            Refill(position);
    }
    // The stream offset of the window's first byte.
    std::uint32_t Start() const { return start; }

private:
    static constexpr std::uint64_t kMinLookahead = 258 + 3 + 1;

    void Refill(std::uint32_t position);
    void FillWindow(std::uint32_t position);

    std::uint64_t rowBytes;
    std::uint64_t rowsLeft;
    std::uint64_t availableIn;
    std::uint64_t fed = 0;
    std::uint32_t start = 0;
    std::uint32_t reached = 0xffffffffu;
    bool finishing = false;
};
