#include "encode/png_row_filter.h"

#include <cstdlib>
#include <cstring>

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

// Plain loops over bytes that compilers turn into vector code.
ROWS_ONLY std::size_t SignedSum(const unsigned char* bytes, std::size_t count)
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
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

ROWS_ONLY std::size_t Average(const unsigned char* row, const unsigned char* previous, std::size_t count,
                    unsigned char* out)
{
    for (std::size_t i = 0; i < kPixelBytes && i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - (previous[i] >> 1));
    for (std::size_t i = kPixelBytes; i < count; ++i)
        out[i] = static_cast<unsigned char>(
            row[i] - ((unsigned(row[i - kPixelBytes]) + previous[i]) >> 1));
    return SignedSum(out, count);
}

ROWS_ONLY std::size_t Paeth(const unsigned char* row, const unsigned char* previous, std::size_t count,
                  unsigned char* out)
{
    for (std::size_t i = 0; i < kPixelBytes && i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - previous[i]);
    for (std::size_t i = kPixelBytes; i < count; ++i) {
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

// Not under the thread sanitizer, whose instrumented clone chooser would run
// before the sanitizer is set up, at load time. The filters' byte loops take
// 256-bit vectors well, unlike the compositor's 3-byte shuffles.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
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
