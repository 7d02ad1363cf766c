#pragma once
// Pixel-exact image comparison that says where the first difference is.
#include <gtest/gtest.h>
#include <wx/image.h>

inline ::testing::AssertionResult ImagesEqual(const wxImage& expected, const wxImage& actual)
{
    if (expected.IsOk() != actual.IsOk())
        return ::testing::AssertionFailure()
               << "validity differs: expected " << expected.IsOk() << ", got " << actual.IsOk();
    if (!expected.IsOk())
        return ::testing::AssertionSuccess();
    if (expected.GetSize() != actual.GetSize())
        return ::testing::AssertionFailure()
               << "size differs: expected " << expected.GetWidth() << "x" << expected.GetHeight()
               << ", got " << actual.GetWidth() << "x" << actual.GetHeight();
    const unsigned char* e = expected.GetData();
    const unsigned char* a = actual.GetData();
    const int w = expected.GetWidth();
    const long n = long(w) * expected.GetHeight();
    for (long i = 0; i < n; ++i) {
        if (e[3 * i] != a[3 * i] || e[3 * i + 1] != a[3 * i + 1] || e[3 * i + 2] != a[3 * i + 2])
            return ::testing::AssertionFailure()
                   << "first difference at (" << i % w << ", " << i / w << "): got ("
                   << int(a[3 * i]) << "," << int(a[3 * i + 1]) << "," << int(a[3 * i + 2])
                   << "), expected (" << int(e[3 * i]) << "," << int(e[3 * i + 1]) << ","
                   << int(e[3 * i + 2]) << ")";
    }
    return ::testing::AssertionSuccess();
}
