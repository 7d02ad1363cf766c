#include "save/deflate_window.h"

#include <algorithm>

#include "save/deflate_matcher.h"

DeflateWindow::DeflateWindow(std::uint64_t rowBytes, std::uint64_t rows)
    : rowBytes(rowBytes), rowsLeft(rows ? rows - 1 : 0), availableIn(rows ? rowBytes : 0),
      finishing(rows == 0)
{
}

// deflate_slow's refill: fill_window, and while the lookahead is short and
// input is not finished, the next row's call, which comes back to this turn.
void DeflateWindow::Refill(std::uint32_t position)
{
    for (;;) {
        FillWindow(position);
        if (fed - position >= kMinLookahead || finishing)
            return;
        if (rowsLeft > 0) {
            --rowsLeft;
            availableIn = rowBytes;
        } else {
            finishing = true;  // the finishing call fills once more, then goes on
        }
    }
}

// fill_window: slide when the loop is past the window's upper half, then
// read what fits.
void DeflateWindow::FillWindow(std::uint32_t position)
{
    constexpr std::uint64_t window = DeflateMatcher::kWindow;
    do {
        const std::uint64_t lookahead = fed - position;
        const std::uint64_t at = position - start;
        std::uint64_t room = 2 * window - lookahead - at;
        if (at >= window + DeflateMatcher::kMaxDistance) {
            start += std::uint32_t(window);
            room += window;
        }
        if (availableIn == 0)
            break;
        const std::uint64_t read = std::min(availableIn, room);
        fed += read;
        availableIn -= read;
    } while (fed - position < kMinLookahead && availableIn != 0);
}
