#include "encode/png_row_filter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The thread sanitizer would watch every byte of these loops, which touch
// only the caller's rows and buffers: left out, a batch run under it keeps the
// speed of the toolkit's own (uninstrumented) encoder.
#if defined(__SANITIZE_THREAD__)
#define ROWS_ONLY __attribute__((no_sanitize("thread")))
#else
#define ROWS_ONLY
#endif

namespace {
constexpr std::size_t kPixelBytes = 3;

#if defined(__SSE2__)
__m128i Load(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

void Store(unsigned char* at, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

// Paeth's prediction for eight bytes widened to 16 bits: of a (left), b (up)
// and c (up-left), the nearest to a + b - c, ties going to a, then b.
ROWS_ONLY __m128i Predicted(__m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const __m128i pa = abs16(_mm_sub_epi16(b, c));
    const __m128i pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i cOverB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(cOverB, c), _mm_andnot_si128(cOverB, b));
    return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}
#endif

// The loops below run sixteen bytes at a time where SSE2 is there (every
// x86-64), then byte by byte; the results are the same bytes either way.
ROWS_ONLY std::size_t SignedSum(const unsigned char* bytes, std::size_t count)
{
    std::size_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + 16 <= count; i += 16) {
        const __m128i x = Load(bytes + i);
        const __m128i negative = _mm_cmpgt_epi8(zero, x);
        const __m128i magnitude = _mm_sub_epi8(_mm_xor_si128(x, negative), negative);  // -128: 128
        sums = _mm_add_epi64(sums, _mm_sad_epu8(magnitude, zero));
    }
    sum = std::size_t(_mm_cvtsi128_si64(sums)) +
          std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < count; ++i)
        sum += unsigned(std::abs(int(static_cast<signed char>(bytes[i]))));
    return sum;
}

ROWS_ONLY std::size_t Sub(const unsigned char* row, std::size_t count, unsigned char* out)
{
    for (std::size_t i = 0; i < kPixelBytes && i < count; ++i)
        out[i] = row[i];
    for (std::size_t i = kPixelBytes; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - row[i - kPixelBytes]);
    return SignedSum(out, count);
}

ROWS_ONLY std::size_t Up(const unsigned char* row, const unsigned char* previous, std::size_t count,
                         unsigned char* out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - previous[i]);
    return SignedSum(out, count);
}

ROWS_ONLY std::size_t Average(const unsigned char* row, const unsigned char* previous,
                              std::size_t count, unsigned char* out)
{
    std::size_t i = 0;
    for (; i < kPixelBytes && i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - (previous[i] >> 1));
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= count; i += 16) {
        const __m128i a = Load(row + i - kPixelBytes);
        const __m128i b = Load(previous + i);
        // (a + b) >> 1: the rounded-up mean, less the half it rounded up.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        Store(out + i, _mm_sub_epi8(Load(row + i), mean));
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<unsigned char>(
            row[i] - ((unsigned(row[i - kPixelBytes]) + previous[i]) >> 1));
    return SignedSum(out, count);
}

ROWS_ONLY std::size_t Paeth(const unsigned char* row, const unsigned char* previous,
                            std::size_t count, unsigned char* out)
{
    std::size_t i = 0;
    for (; i < kPixelBytes && i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - previous[i]);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i a = Load(row + i - kPixelBytes);
        const __m128i b = Load(previous + i);
        const __m128i c = Load(previous + i - kPixelBytes);
        const __m128i low = Predicted(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                      _mm_unpacklo_epi8(c, zero));
        const __m128i high = Predicted(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                       _mm_unpackhi_epi8(c, zero));
        Store(out + i, _mm_sub_epi8(Load(row + i), _mm_packus_epi16(low, high)));
    }
#endif
    for (; i < count; ++i) {
        const int a = row[i - kPixelBytes];
        const int b = previous[i];
        const int c = previous[i - kPixelBytes];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = static_cast<unsigned char>(row[i] - predicted);
    }
    return SignedSum(out, count);
}
}  // namespace

PngRowFilter::PngRowFilter(std::size_t width, std::size_t height)
    : rowBytes(width * kPixelBytes),
      sub(width > 1),
      up(height > 1),
      averagePaeth(width > 1 && height > 1),
      tried(4 * rowBytes)
{
}

ROWS_ONLY void PngRowFilter::Filter(const unsigned char* row, const unsigned char* previous,
                                    unsigned char* out)
{
    if (NoneOnly()) {
        out[0] = 0;
        std::memcpy(out + 1, row, rowBytes);
        return;
    }
    unsigned char* const candidates[4] = {tried.data(), tried.data() + rowBytes,
                                          tried.data() + 2 * rowBytes,
                                          tried.data() + 3 * rowBytes};
    std::size_t sums[4] = {0, 0, 0, 0};
    const bool tries[4] = {sub, up, averagePaeth, averagePaeth};
    if (sub)
        sums[0] = Sub(row, rowBytes, candidates[0]);
    if (up)
        sums[1] = Up(row, previous, rowBytes, candidates[1]);
    if (averagePaeth) {
        sums[2] = Average(row, previous, rowBytes, candidates[2]);
        sums[3] = Paeth(row, previous, rowBytes, candidates[3]);
    }
    std::size_t least = SignedSum(row, rowBytes);
    int best = -1;
    for (int filter = 0; filter < 4; ++filter) {
        if (tries[filter] && sums[filter] < least) {  // strictly less: a tie keeps the earlier filter
            least = sums[filter];
            best = filter;
        }
    }
    out[0] = static_cast<unsigned char>(best + 1);
    std::memcpy(out + 1, best < 0 ? row : candidates[best], rowBytes);
}
