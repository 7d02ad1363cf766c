#pragma once

class wxImage;

// A new image over the pixels, alpha and mask colour of `image`, without
// copying them. Options and a palette set on the view stay its own, where
// setting them on a copy of `image` would first copy every pixel. The view
// must not outlive `image`, and nothing may write through it: it is for
// encoders that only read.
wxImage PixelView(const wxImage& image);
