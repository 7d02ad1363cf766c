#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

// The pixels (width x height) that an image file's header declares, read from
// its first bytes without decoding it: for estimating the memory a run will
// need. 0 when the header is not among the first bytes or not understood;
// a damaged file may declare anything.
std::uint64_t DeclaredPixels(const unsigned char* data, std::size_t size);

// The same for the first 64 KiB of the file at `path`; 0 when it cannot be read.
std::uint64_t DeclaredPixelsOfFile(const wxString& path);
