#include "imagefile/byte_exact_conv.h"

#include <cstring>
#include <cwchar>

namespace {
// Supplementary Private Use Area-B, as the toolkit's own UTF-8 conversion uses
// it; bytes below 0x80 are always ASCII, so only the upper half is taken.
constexpr char32_t escapeBase = 0x100000;
constexpr char32_t firstEscape = escapeBase + 0x80;
constexpr char32_t endOfEscapes = escapeBase + 0x100;

// The length of the well-formed UTF-8 sequence that starts `s` (`n` bytes
// there), with its code point in `code`; 0 when the bytes are no such
// sequence: a stray continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF, or a sequence cut short.
size_t Utf8Sequence(const unsigned char* s, size_t n, char32_t& code)
{
    const unsigned char lead = s[0];
    size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = s[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    return length;
}

// The UTF-8 of a character (not a surrogate, at most U+10FFFF) into `out`;
// returns its length.
size_t EncodeUtf8(char32_t code, unsigned char out[4])
{
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    const size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    for (size_t i = length - 1; i > 0; --i, code >>= 6)
        out[i] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out[0] = static_cast<unsigned char>(leads[length] | code);
    return length;
}
}  // namespace

size_t ByteExactConv::ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen) const
{
    if (srcLen == wxNO_LEN)
        srcLen = std::strlen(src) + 1;  // the NUL too, as the caller expects
    const auto* bytes = reinterpret_cast<const unsigned char*>(src);
    size_t count = 0;
    for (size_t i = 0; i < srcLen; ++count) {
        char32_t code = 0;
        const size_t length = Utf8Sequence(bytes + i, srcLen - i, code);
        // A sequence that reads as one of the escapes is taken byte by byte,
        // as if it were not UTF-8, so that it is written back as it was.
        const bool escape = length == 0 || (code >= firstEscape && code < endOfEscapes);
        if (dst && count >= dstLen)
            return wxCONV_FAILED;
        if (dst)
            dst[count] = static_cast<wchar_t>(escape ? escapeBase + bytes[i] : code);
        i += escape ? 1 : length;
    }
    return count;
}

size_t ByteExactConv::FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen) const
{
    if (srcLen == wxNO_LEN)
        srcLen = std::wcslen(src) + 1;
    size_t count = 0;
    for (size_t i = 0; i < srcLen; ++i) {
        const auto code = static_cast<char32_t>(src[i]);
        unsigned char bytes[4];
        size_t length = 1;
        if (!IsEscapedByte(src[i], bytes[0])) {
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return wxCONV_FAILED;  // no character: it has no UTF-8
            length = EncodeUtf8(code, bytes);
        }
        if (dst && count + length > dstLen)
            return wxCONV_FAILED;
        if (dst)
            std::memcpy(dst + count, bytes, length);
        count += length;
    }
    return count;
}

bool ByteExactConv::IsEscapedByte(wchar_t c, unsigned char& byte)
{
    const auto code = static_cast<char32_t>(c);
    if (code < firstEscape || code >= endOfEscapes)
        return false;
    byte = static_cast<unsigned char>(code - escapeBase);
    return true;
}
