#include "compose/compose_rows.h"

#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUILLARO_WIDE_ROWS 1
#endif

namespace {

// The key rule: red above 200, green and blue below 20. As a byte mask (0xFF
// for a key pixel), so the loop has no branch.
inline unsigned char KeyMask(unsigned char r, unsigned char g, unsigned char b)
{
    return static_cast<unsigned char>(-int((r > 200) & (g < 20) & (b < 20)));
}

#ifdef QUILLARO_WIDE_ROWS

// The same rule per byte as one unsigned compare, byte ^ flip > limit: red
// passes when r > 200, green and blue when ~v > 235, that is v < 20.
struct ByteRule {
    alignas(64) unsigned char flip[64];
    alignas(64) unsigned char limit[64];
};
constexpr ByteRule MakeByteRule()
{
    ByteRule rule{};
    for (int i = 0; i < 64; ++i) {
        const bool red = i % 3 == 0;
        rule.flip[i] = red ? 0x00 : 0xFF;
        rule.limit[i] = red ? 200 : 235;
    }
    return rule;
}
constexpr ByteRule kByteRule = MakeByteRule();
constexpr std::uint64_t kRedBytes = 0x1249249249249249ULL;  // bits 0, 3, ..., 60

__attribute__((target("avx512bw"))) inline __mmask64 KeyBytes(__m512i pixels)
{
    const __m512i flip = _mm512_load_si512(kByteRule.flip);
    const __m512i limit = _mm512_load_si512(kByteRule.limit);
    const std::uint64_t pass =
        _cvtmask64_u64(_mm512_cmpgt_epu8_mask(_mm512_xor_si512(pixels, flip), limit));
    // A pixel is key when its three bytes pass; then all three take the background.
    const std::uint64_t key = pass & (pass >> 1) & (pass >> 2) & kRedBytes;
    return _cvtu64_mask64(key * 7);
}

__attribute__((target("avx512bw"))) void ComposeRowAvx512(const unsigned char* tmpl,
                                                          const unsigned char* background,
                                                          unsigned char* out, int width)
{
    // Each step reads a 64-byte window and composes its first 21 pixels, so
    // every window starts on a pixel. The last byte written belongs to the
    // next step, which writes it again; hence at least 22 pixels must remain.
    int x = 0;
    for (; width - x >= 22; x += 21) {
        const std::size_t at = std::size_t(x) * 3;
        const __m512i t = _mm512_loadu_si512(tmpl + at);
        const __m512i b = _mm512_loadu_si512(background + at);
        _mm512_storeu_si512(out + at, _mm512_mask_blend_epi8(KeyBytes(t), t, b));
    }
    const std::size_t at = std::size_t(x) * 3;
    const __mmask64 rest = _cvtu64_mask64((std::uint64_t(1) << (3 * (width - x))) - 1);
    const __m512i t = _mm512_maskz_loadu_epi8(rest, tmpl + at);
    const __m512i b = _mm512_maskz_loadu_epi8(rest, background + at);
    _mm512_mask_storeu_epi8(out + at, rest, _mm512_mask_blend_epi8(KeyBytes(t), t, b));
}

#endif

}  // namespace

#ifdef QUILLARO_WIDE_ROWS
__attribute__((target_clones("avx2", "ssse3", "default")))
#endif
void ComposeRowPortable(const unsigned char* __restrict tmpl,
                        const unsigned char* __restrict background,
                        unsigned char* __restrict out, int width)
{
    for (int x = 0; x < width; ++x) {
        const unsigned char* t = tmpl + 3 * x;
        const unsigned char* b = background + 3 * x;
        unsigned char* o = out + 3 * x;
        const unsigned char key = KeyMask(t[0], t[1], t[2]);
        o[0] = static_cast<unsigned char>((b[0] & key) | (t[0] & ~key));
        o[1] = static_cast<unsigned char>((b[1] & key) | (t[1] & ~key));
        o[2] = static_cast<unsigned char>((b[2] & key) | (t[2] & ~key));
    }
}

ComposeRowFunction ComposeRowWide()
{
#ifdef QUILLARO_WIDE_ROWS
    static const bool available = __builtin_cpu_supports("avx512bw");
    return available ? ComposeRowAvx512 : nullptr;
#else
    return nullptr;
#endif
}

ComposeRowFunction ComposeRowBest()
{
    static const ComposeRowFunction best = ComposeRowWide() ? ComposeRowWide() : ComposeRowPortable;
    return best;
}
