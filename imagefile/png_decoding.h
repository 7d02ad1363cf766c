#pragma once

#include <cstddef>

#include "imagefile/image_checks.h"

class wxImage;

// How DecodePlainPng ended.
enum class PngDecoding {
    Decoded,
    Unsure,  // libpng failed or warned, or the stream may pass its bound:
             // the whole check, then the toolkit's reader, are to decide
};

// Decodes a PNG that CheckPng passed with its stream deferred (grey or RGB,
// not interlaced, nothing the toolkit keeps beside the rows) with libpng and
// the toolkit reader's settings, so the image is the toolkit's. The stream is
// inflated once, rows and all: libpng inflates whatever follows the last row
// too, so it is stopped before it reads enough to pass the stream's bound.
//
// It reads the stream in smaller pieces than the toolkit's reader, so a fault
// at the stream's end (a wrong checksum, data past the rows) may show as a
// warning after the rows here and as an error within them there. Only a
// clean read is taken as it is; anything else goes the toolkit's way, where
// the outcome is the toolkit's by definition.
PngDecoding DecodePlainPng(const unsigned char* data, std::size_t size, const PngStream& stream,
                           wxImage& image);
