#pragma once

#include <wx/string.h>

#include <cstddef>

#include "imagefile/image_checks.h"

class wxImage;

// How DecodePlainPng ended.
enum class PngDecoding {
    Decoded,
    TooLong,  // the stream goes on past its bound, which `reason` says
    Unsure,   // libpng failed or warned: the toolkit's reader is to decide
};

// Decodes a PNG that CheckPng passed with its stream deferred (grey or RGB,
// not interlaced, nothing the toolkit keeps beside the rows) with libpng and
// the toolkit reader's settings, so the image is the toolkit's. The stream is
// inflated once: its rows into the image, and what follows them only when it
// cannot pass the stream's bound, or once counted to show that it does not.
//
// It reads the stream in smaller pieces than the toolkit's reader, so a fault
// at the stream's end (a wrong checksum, data past the rows) may show as a
// warning after the rows here and as an error within them there. Only a
// clean read is taken as it is; anything else goes the toolkit's way, where
// the outcome is the toolkit's by definition.
PngDecoding DecodePlainPng(const unsigned char* data, std::size_t size, const PngStream& stream,
                           wxImage& image, wxString& reason);
