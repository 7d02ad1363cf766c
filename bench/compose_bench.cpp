// Colour-key compositing of a 1920 x 1080 template whose key area is a third
// of the image, against the per-pixel accessor form and a plain copy of the
// template's RGB bytes; then a design placed into it by each placement.
#include <benchmark/benchmark.h>
#include <wx/image.h>

#include <cstring>
#include <vector>

#include "bench/support/image_bench_main.h"
#include "compose/compose.h"
#include "compose/placed_design.h"
#include "compose/stretched_design.h"
#include "support/reference_compose.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A centred key rectangle of 1280 x 540 (a third of the pixels) in a field of
// varied colours, a few of them close to the key.
const wxImage& Template()
{
    static const wxImage image = [] {
        wxImage t(kWidth, kHeight, false);
        unsigned char* p = t.GetData();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x, p += 3) {
                const bool key = x >= 320 && x < 1600 && y >= 270 && y < 810;
                p[0] = key ? 250 : static_cast<unsigned char>(x * 7 + y);
                p[1] = key ? 5 : static_cast<unsigned char>(y * 3);
                p[2] = key ? 10 : static_cast<unsigned char>(x ^ y);
            }
        }
        return t;
    }();
    return image;
}

wxImage Picture(int width, int height)
{
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    for (long i = 0; i < long(width) * height * 3; ++i)
        p[i] = static_cast<unsigned char>(i * 31 + (i >> 9));
    return image;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

// As a batch run does it: one cache over templates of one size.
void BM_Compose(benchmark::State& state, int backgroundWidth, int backgroundHeight)
{
    const wxImage picture = Picture(backgroundWidth, backgroundHeight);
    const wxImage& tmpl = Template();
    StretchedDesign cache = StretchedDesignOf(picture);
    wxImage output;
    for (auto _ : state) {
        ComposeImage(tmpl, output, cache);
        benchmark::DoNotOptimize(output.GetData());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(BM_Compose, equal, kWidth, kHeight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, stretch, 1440, 720)->Unit(benchmark::kMicrosecond);

// One design of 2400 x 1600 placed into the template as each placement and
// edge rule does it: perspective finds the quad, warps 690 000 pixels from
// the mipmap and, smooth, blends the border.
void BM_Place(benchmark::State& state, Placement placement, Edges edges)
{
    const wxImage picture = Picture(2400, 1600);
    const wxImage& tmpl = Template();
    PlacedDesign placed(picture, placement, edges, {8, std::size_t(256) << 20});  // room to spare
    wxImage output;
    for (auto _ : state) {
        placed.Compose(tmpl, output);
        benchmark::DoNotOptimize(output.GetData());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(BM_Place, stretch, Placement::Stretch, Edges::Exact)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Place, cover, Placement::Cover, Edges::Exact)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Place, perspective, Placement::Perspective, Edges::Exact)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Place, perspective_smooth, Placement::Perspective, Edges::Smooth)
    ->Unit(benchmark::kMicrosecond);

void BM_ComposeAccessors(benchmark::State& state)
{
    const wxImage picture = Picture(kWidth, kHeight);
    const wxImage& tmpl = Template();
    wxImage output;
    for (auto _ : state) {
        ReferenceCompose(picture, tmpl, output);
        benchmark::DoNotOptimize(output.GetData());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_ComposeAccessors)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state)
{
    const wxImage& tmpl = Template();
    std::vector<unsigned char> copy(std::size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        std::memcpy(copy.data(), tmpl.GetData(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunImageBenchmarks(argc, argv);
}
