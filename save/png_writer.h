#pragma once

class wxImage;
class wxMemoryOutputStream;

// Writes the same PNG bytes as the toolkit's own writer at its defaults
// (libpng's adaptive row filters, zlib level 6 with libpng's strategy and
// window, 8192-byte IDAT chunks, the sBIT chunk), for RGB images without
// alpha, mask or palette. With a spare worker, an image of some size is
// filtered whole and deflated on more threads by ParallelDeflate: the
// stream, and so every byte, stays the same.
class PngWriter {
public:
    explicit PngWriter(bool spareThread) : spareThread(spareThread) {}

    // True when `image` is one that Write encodes to the toolkit's bytes and
    // a check of this build's toolkit on a probe image found them equal.
    static bool Takes(const wxImage& image);
    // The check itself, made once per process: a probe image written here
    // and by the toolkit gives the same bytes.
    static bool MatchesToolkit();

    // Encodes `image` (see Takes) into `bytes`; false only if zlib fails.
    bool Write(const wxImage& image, wxMemoryOutputStream& bytes) const;

private:
    bool spareThread;
};
