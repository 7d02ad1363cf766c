#pragma once

#include "encode/encoding_settings.h"

class wxImage;
class wxMemoryOutputStream;

// Writes PNGs of RGB images without alpha, mask or palette with libpng's
// adaptive row filters, in 8192-byte IDAT chunks, with the sBIT chunk, as the
// toolkit's own writer does. At Default, zlib deflates the rows as libpng
// drives it (level 6, libpng's strategy and window), so every byte is the
// toolkit's; at Fast, libdeflate deflates them all at once: other bytes, the
// same pixels.
class PngWriter {
public:
    explicit PngWriter(PngCompression compression) : compression(compression) {}

    // True when `image` is one that Write encodes, and at Default a check of
    // this build's toolkit, made once per process, found its bytes equal to
    // ours: probe images of a few shapes written here and by the toolkit.
    static bool Takes(const wxImage& image, PngCompression compression);

    // Encodes `image` (see Takes) into `bytes`; false only if the deflater
    // fails or memory runs out.
    bool Write(const wxImage& image, wxMemoryOutputStream& bytes) const;

private:
    PngCompression compression;
};
