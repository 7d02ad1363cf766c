#pragma once

// How a PNG is compressed. Default gives the toolkit's own bytes (libpng's
// adaptive row filters, zlib level 6). Fast keeps those row filters and the
// same chunks but deflates with libdeflate: faster, a few per cent larger,
// the same pixels (docs/performance.md gives the measured figures).
enum class PngCompression { Default, Fast };

// A JPEG quality (1..100) that is none: the library's default stays.
constexpr int kDefaultJpegQuality = 0;
