#pragma once
// How large a file of each format can be and still hold an image this program
// reads: a larger one is refused before it is read into memory.

#include <wx/image.h>
#include <wx/string.h>

#include <cstdint>

// The largest file of the format of `type` holding an image of at most
// kMaxImagePixels pixels, with all the overhead the format and the checks
// allow; 0 for a format no check reads.
std::uint64_t LargestImageFile(wxBitmapType type);

// False, with a reason naming the file's size and that bound, when
// `fileSize` is larger.
bool CheckFileSize(wxBitmapType type, std::uint64_t fileSize, wxString& reason);
