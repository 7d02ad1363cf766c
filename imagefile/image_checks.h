#pragma once
// Checks of image files made before the toolkit's decoders see them.
//
// Debian's wxWidgets 3.2.2 decodes BMP, ICO, CUR, GIF and XPM with its own
// code, which writes or reads out of bounds on some damaged files, and every
// decoder allocates whatever size a header declares. Each check walks the
// file the way that decoder will, and refuses, with a reason for the user,
// what would make it misbehave; files it passes decode cleanly. The checks
// keep no state, so any thread may run them.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The most pixels an image may declare (the size at which Pillow reports a
// decompression bomb): about 512 MiB as 24-bit colour.
constexpr std::uint64_t kMaxImagePixels = 178956970;

// False, with a reason that names the declared size, above kMaxImagePixels.
bool CheckPixelCount(std::uint64_t width, std::uint64_t height, wxString& reason);

// BMP files, and the classic device-independent bitmap inside an icon or
// cursor, which the toolkit reads from `start` without a file header.
bool CheckBmp(const unsigned char* data, std::size_t size, wxString& reason);
bool CheckIconBitmap(const unsigned char* data, std::size_t size, std::size_t start,
                     wxString& reason);

// ICO and CUR: checks the image that loading picks from the icon directory.
bool CheckIcon(const unsigned char* data, std::size_t size, wxString& reason);

bool CheckGif(const unsigned char* data, std::size_t size, wxString& reason);
bool CheckPng(const unsigned char* data, std::size_t size, wxString& reason);
bool CheckJpeg(const unsigned char* data, std::size_t size, wxString& reason);

// XPM is text: on success `plain` holds the same picture rewritten in the
// plainest form (one comment, one string a line), which is what the toolkit
// is then given, so that its parse is the one checked here.
bool RewriteXpm(const unsigned char* data, std::size_t size, std::string& plain,
                wxString& reason);
