#pragma once

#include <cstddef>
#include <vector>

// libpng 1.6's default choice of row filter for 8-bit RGB: all five filters
// are tried and the one whose filtered bytes, taken as signed, have the least
// sum of absolute values wins; ties go to the earlier filter (None, Sub, Up,
// Average, Paeth). The sums need no early stop: libpng's only skips filters
// that could not win.
class PngRowFilter {
public:
    explicit PngRowFilter(std::size_t rowBytes);

    // Writes the filter byte and the filtered bytes of `row` (after `previous`,
    // all zero for the first row) to `out`: rowBytes + 1 bytes.
    void Filter(const unsigned char* row, const unsigned char* previous, unsigned char* out);

private:
    std::size_t rowBytes;
    std::vector<unsigned char> tried;  // Sub, Up, Average, Paeth, one after another
};
