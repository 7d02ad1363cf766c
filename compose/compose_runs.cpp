#include "compose/compose_runs.h"

#include <algorithm>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUILLARO_WIDE_RUNS 1
#endif

namespace {

// The key rule: red above 200, green and blue below 20. As a byte mask (0xFF
// for a key pixel), so the loop has no branch.
inline unsigned char KeyMask(unsigned char r, unsigned char g, unsigned char b)
{
    return static_cast<unsigned char>(-int((r > 200) & (g < 20) & (b < 20)));
}

#ifdef QUILLARO_WIDE_RUNS

// The same rule per byte as one unsigned compare, byte ^ flip > limit: red
// passes when r > 200, green and blue when ~v > 235, that is v < 20. A
// 64-byte vector starts on red, green or blue: one table for each.
struct ByteRule {
    alignas(64) unsigned char flip[64];
    alignas(64) unsigned char limit[64];
};

constexpr ByteRule MakeByteRule(int firstChannel)
{
    ByteRule rule{};
    for (int i = 0; i < 64; ++i) {
        const bool red = (i + firstChannel) % 3 == 0;
        rule.flip[i] = red ? 0x00 : 0xFF;
        rule.limit[i] = red ? 200 : 235;
    }
    return rule;
}

constexpr ByteRule kStartsRed = MakeByteRule(0);
constexpr ByteRule kStartsGreen = MakeByteRule(1);
constexpr ByteRule kStartsBlue = MakeByteRule(2);
constexpr std::uint64_t kRedBytes = 0x1249249249249249ULL;  // bits 0, 3, ..., 60

// One bit per byte that passes its channel's test.
__attribute__((target("avx512bw"))) inline std::uint64_t PassingBytes(__m512i bytes,
                                                                       const ByteRule& rule)
{
    const __m512i flipped = _mm512_xor_si512(bytes, _mm512_load_si512(rule.flip));
    return _cvtmask64_u64(_mm512_cmpgt_epu8_mask(flipped, _mm512_load_si512(rule.limit)));
}

// Up to 21 pixels, through masked loads and stores.
__attribute__((target("avx512bw"))) void ComposeFew(const unsigned char* tmpl,
                                                    const unsigned char* background,
                                                    unsigned char* out, std::size_t pixels)
{
    const __mmask64 bytes = _cvtu64_mask64((std::uint64_t(1) << (3 * pixels)) - 1);
    const __m512i t = _mm512_maskz_loadu_epi8(bytes, tmpl);
    const __m512i b = _mm512_maskz_loadu_epi8(bytes, background);
    const std::uint64_t pass = PassingBytes(t, kStartsRed);
    // A pixel is key when its three bytes pass; then all three take the background.
    const std::uint64_t key = pass & (pass >> 1) & (pass >> 2) & kRedBytes;
    _mm512_mask_storeu_epi8(out, bytes, _mm512_mask_blend_epi8(_cvtu64_mask64(key * 7), t, b));
}

__attribute__((target("avx512bw"))) void ComposeFewAtATime(const unsigned char* tmpl,
                                                           const unsigned char* background,
                                                           unsigned char* out,
                                                           std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; x += 21)
        ComposeFew(tmpl + 3 * x, background + 3 * x, out + 3 * x,
                   std::min<std::size_t>(21, pixels - x));
}

// Stores one composed vector at a 64-byte boundary. Streaming stores skip
// reading the output's old cache lines first, which a large image would
// otherwise pay for in memory traffic.
template <bool Stream>
__attribute__((target("avx512bw"))) inline void StoreAligned(unsigned char* out, __m512i bytes)
{
    if (Stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out), bytes);
    else
        _mm512_store_si512(out, bytes);
}

// 64 pixels per step: three vectors, after which the channels line up again,
// with their 192 pass bits treated as one number. `out` is 64-byte aligned.
template <bool Stream>
__attribute__((target("avx512bw"))) std::size_t ComposeSteps(const unsigned char* tmpl,
                                                             const unsigned char* background,
                                                             unsigned char* out,
                                                             std::size_t pixels)
{
    // Red bytes of the three vectors: their first red byte is byte 0, 2 and 1.
    const std::uint64_t red0 = kRedBytes | std::uint64_t(1) << 63;
    const std::uint64_t red1 = kRedBytes << 2;
    const std::uint64_t red2 = kRedBytes << 1;
    std::size_t x = 0;
    for (; pixels - x >= 64; x += 64) {
        const std::size_t at = 3 * x;
        const __m512i t0 = _mm512_loadu_si512(tmpl + at);
        const __m512i t1 = _mm512_loadu_si512(tmpl + at + 64);
        const __m512i t2 = _mm512_loadu_si512(tmpl + at + 128);
        const std::uint64_t p0 = PassingBytes(t0, kStartsRed);
        const std::uint64_t p1 = PassingBytes(t1, kStartsGreen);
        const std::uint64_t p2 = PassingBytes(t2, kStartsBlue);
        // Key bits on red bytes: the pixel's red, green and blue all pass.
        const std::uint64_t k0 = p0 & (p0 >> 1 | p1 << 63) & (p0 >> 2 | p1 << 62) & red0;
        const std::uint64_t k1 = p1 & (p1 >> 1 | p2 << 63) & (p1 >> 2 | p2 << 62) & red1;
        const std::uint64_t k2 = p2 & (p2 >> 1) & (p2 >> 2) & red2;
        if ((k0 | k1 | k2) == 0) {
            // No key pixel among these 64: the background is not read at all,
            // which spares memory traffic wherever the template has no hole.
            StoreAligned<Stream>(out + at, t0);
            StoreAligned<Stream>(out + at + 64, t1);
            StoreAligned<Stream>(out + at + 128, t2);
            continue;
        }
        // Spread each key bit over its pixel's three bytes.
        const __mmask64 m0 = _cvtu64_mask64(k0 * 7);
        const __mmask64 m1 = _cvtu64_mask64(k1 * 7 | (k0 >> 63) * 3);
        const __mmask64 m2 = _cvtu64_mask64(k2 * 7 | k1 >> 62);
        StoreAligned<Stream>(out + at, _mm512_mask_blend_epi8(
                                           m0, t0, _mm512_loadu_si512(background + at)));
        StoreAligned<Stream>(out + at + 64, _mm512_mask_blend_epi8(
                                                m1, t1, _mm512_loadu_si512(background + at + 64)));
        StoreAligned<Stream>(out + at + 128,
                             _mm512_mask_blend_epi8(m2, t2,
                                                    _mm512_loadu_si512(background + at + 128)));
    }
    if (Stream)
        _mm_sfence();  // streamed bytes are visible to other threads before we return
    return x;
}

__attribute__((target("avx512bw"))) void ComposeRunAvx512(const unsigned char* tmpl,
                                                          const unsigned char* background,
                                                          unsigned char* out,
                                                          std::size_t pixels)
{
    // Pixels before `out` reaches a 64-byte boundary (43 is 3's inverse modulo 64).
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(out) % 64;
    const std::size_t head = std::min(pixels, (64 - misalignment) % 64 * 43 % 64);
    ComposeFewAtATime(tmpl, background, out, head);
    tmpl += 3 * head, background += 3 * head, out += 3 * head, pixels -= head;

    // A run this large would not stay in the cache anyway.
    constexpr std::size_t kStreamFrom = std::size_t(1) << 20;
    const std::size_t done = pixels >= kStreamFrom
                                 ? ComposeSteps<true>(tmpl, background, out, pixels)
                                 : ComposeSteps<false>(tmpl, background, out, pixels);
    ComposeFewAtATime(tmpl + 3 * done, background + 3 * done, out + 3 * done, pixels - done);
}

#endif

}  // namespace

#ifdef QUILLARO_WIDE_RUNS
// The compiler's byte shuffles for 3-byte pixels are slower with 256-bit
// vectors than with 128-bit ones, so the clone stops at SSE4.1.
__attribute__((target_clones("sse4.1", "default")))
#endif
void ComposeRunPortable(const unsigned char* __restrict tmpl,
                        const unsigned char* __restrict background,
                        unsigned char* __restrict out, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x) {
        const unsigned char* t = tmpl + 3 * x;
        const unsigned char* b = background + 3 * x;
        unsigned char* o = out + 3 * x;
        const unsigned char key = KeyMask(t[0], t[1], t[2]);
        o[0] = static_cast<unsigned char>((b[0] & key) | (t[0] & ~key));
        o[1] = static_cast<unsigned char>((b[1] & key) | (t[1] & ~key));
        o[2] = static_cast<unsigned char>((b[2] & key) | (t[2] & ~key));
    }
}

ComposeRunFunction ComposeRunWide()
{
#ifdef QUILLARO_WIDE_RUNS
    static const bool available = __builtin_cpu_supports("avx512bw");
    return available ? ComposeRunAvx512 : nullptr;
#else
    return nullptr;
#endif
}

ComposeRunFunction ComposeRunBest()
{
    static const ComposeRunFunction best = ComposeRunWide() ? ComposeRunWide() : ComposeRunPortable;
    return best;
}
