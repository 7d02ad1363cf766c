#pragma once

// The key rule: red above 200, green and blue below 20. As a byte mask (0xFF
// for a key pixel), so that loops over it have no branch and the compiler
// vectorises them.
inline unsigned char KeyMask(unsigned char r, unsigned char g, unsigned char b)
{
    return static_cast<unsigned char>(-int((r > 200) & (g < 20) & (b < 20)));
}
