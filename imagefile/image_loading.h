#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <string>

// Reads an image file by its content, whatever its extension says (the file's
// default image when it holds several). Returns false, with `image` empty and
// `reason` saying why in a few words, when the file cannot be used: missing,
// not a regular file, unreadable, in no registered format, larger than an
// image in its format can be, damaged, declaring more pixels than
// kMaxImagePixels (imagefile/image_checks.h), or needing more memory than
// there is. Damaged files are refused before the toolkit's decoders see them.
// Never waits on a FIFO or device. Safe to call from several threads at once.
bool LoadImageFile(const wxString& path, wxImage& image, wxString& reason);
// The same, with `code` set beside `reason` (imagefile/reasons.h): "damaged",
// "unsupported", or the system's error name ("ENOENT", "EIO", "EMFILE",
// "ENOMEM"...).
bool LoadImageFile(const wxString& path, wxImage& image, wxString& reason, std::string& code);

// The same from the file's bytes.
bool LoadImageFromMemory(const void* data, std::size_t size, wxImage& image, wxString& reason);
