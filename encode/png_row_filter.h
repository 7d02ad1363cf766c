#pragma once

#include <cstddef>
#include <vector>

// libpng 1.6's default choice of row filter for 8-bit RGB: of the filters it
// tries, the one whose filtered bytes, taken as signed, have the least sum of
// absolute values wins; ties go to the earlier filter (None, Sub, Up,
// Average, Paeth). It tries all five, except that an image one row tall
// leaves out Up, Average and Paeth, and one pixel wide Sub, Average and
// Paeth (a 1 x 1 image has None alone). The sums need no early stop:
// libpng's only skips filters that could not win.
class PngRowFilter {
public:
    PngRowFilter(std::size_t width, std::size_t height);

    // Only None is tried: libpng then deflates with zlib's default strategy
    // rather than its filtered one.
    bool NoneOnly() const { return !sub && !up; }

    // Writes the filter byte and the filtered bytes of `row` (after `previous`,
    // all zero for the first row) to `out`: rowBytes + 1 bytes.
    void Filter(const unsigned char* row, const unsigned char* previous, unsigned char* out);

private:
    std::size_t rowBytes;
    bool sub;          // Sub is tried
    bool up;           // Up is tried
    bool averagePaeth; // Average and Paeth are tried
    std::vector<unsigned char> tried;  // Sub, Up, Average, Paeth, one after another
};
