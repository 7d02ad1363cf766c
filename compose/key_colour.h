#pragma once

// The key rule: red above 200, green and blue below 20. As a byte mask (0xFF
// for a key pixel), so that loops over it have no branch and the compiler
// vectorises them.
inline unsigned char KeyMask(unsigned char r, unsigned char g, unsigned char b)
{
    return static_cast<unsigned char>(-int((r > 200) & (g < 20) & (b < 20)));
}

// A pixel that looks like the key red lit or shaded: glare mixes it with white
// (green and blue rise together), shade darkens it (red falls). Such pixels
// inside a screen are screen, though the key rule refuses them.
inline bool NearKey(unsigned char r, unsigned char g, unsigned char b)
{
    return r >= 100 && r - g >= 70 && r - b >= 70 && (g > b ? g - b : b - g) <= 48;
}
