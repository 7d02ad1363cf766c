#pragma once

#include <wx/strconv.h>

// File names as the file system holds them: any bytes but NUL and '/', in no
// particular encoding. Well-formed UTF-8 reads as its characters; any other
// byte reads as a character of its own in a private-use block and is written
// back as that byte. So every name comes back with its own bytes, whatever the
// locale, and two names that differ in bytes differ as strings. (The UTF-8 of
// one of those private-use characters is read byte by byte, so it comes back
// too.) Holds no state: threads may share one.
//
// Not the toolkit's wxMBConvUTF8(MAP_INVALID_UTF8_TO_PUA), which escapes into
// the same block: it reads surrogates (ED A0 80) and forms above U+10FFFF
// (F4 90 80 80, five- and six-byte forms) as values that are no characters,
// which the template window cannot show (GTK takes labels as UTF-8), and it
// loses a name where FE is followed by six continuation bytes: that is read
// as one value and written back as other bytes, or cut short at a NUL.
class ByteExactConv : public wxMBConv {
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                   size_t srcLen = wxNO_LEN) const override;
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                     size_t srcLen = wxNO_LEN) const override;
    size_t GetMaxCharLen() const override { return 4; }
    size_t GetMBNulLen() const override { return 1; }
    wxMBConv* Clone() const override { return new ByteExactConv; }

    // True when `c` stands for a byte outside UTF-8; that byte goes to `byte`.
    static bool IsEscapedByte(wchar_t c, unsigned char& byte);
};
