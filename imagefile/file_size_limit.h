#pragma once
// How large a file of each format can be and still hold an image this program
// reads: a larger one is refused before it is read into memory.

#include <wx/image.h>
#include <wx/string.h>

#include <cstdint>

// False, with a reason naming the file's size and the bound, when `fileSize`
// is larger than the largest file of the format of `type` holding an image of
// at most kMaxImagePixels pixels, with all the overhead the format and the
// checks allow; always for a format no check reads.
bool CheckFileSize(wxBitmapType type, std::uint64_t fileSize, wxString& reason);
