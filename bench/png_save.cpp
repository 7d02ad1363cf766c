// Where the time of a batch run goes: encoding one composed 1920 x 1080 result
// as PNG. libpng's defaults (zlib level 6 with its filtered strategy, adaptive
// row filters) against the settings that change only the file's bytes, never
// its pixels. The counter "bytes" is the size of the encoded file.
#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <png.h>
#include <zlib.h>

#include <random>

#include "bench/support/image_bench_main.h"
#include "encode/png_writer.h"

namespace {

// A composed mockup: the key area (half the width, half the height) shows a
// photo-like picture, smooth gradients with sensor noise. Around it the
// template is either photo-like too or flat graphics: blocks of plain colour
// with sharp edges, as in a screen mock-up.
enum Surroundings { Photo, Flat };

wxImage Composed(Surroundings surroundings)
{
    const int width = 1920, height = 1080;
    wxImage composed(width, height, false);
    std::mt19937 noise(7);
    unsigned char* p = composed.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) {
            const bool key = x >= 480 && x < 1440 && y >= 270 && y < 810;
            if (key || surroundings == Photo) {
                const int shift = key ? 0 : 90;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(
                        (x * (c + 1) / 16 + y * (3 - c) / 10 + shift) % 200 + noise() % 12);
            } else {
                const int block = (x / 160 + y / 90 * 3) % 5;
                p[0] = static_cast<unsigned char>(40 * block + 30);
                p[1] = static_cast<unsigned char>(y % 90 < 4 ? 20 : 200 - 30 * block);
                p[2] = static_cast<unsigned char>(x % 160 < 2 ? 0 : 120);
            }
        }
    return composed;
}

// -1 leaves a setting to libpng.
void EncodePng(benchmark::State& state, int level, int strategy, int filter)
{
    wxImage image = Composed(state.range(0) == 0 ? Photo : Flat);
    state.SetLabel(state.range(0) == 0 ? "photo template" : "flat template");
    if (level >= 0)
        image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, level);
    if (strategy >= 0)
        image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY, strategy);
    if (filter >= 0)
        image.SetOption(wxIMAGE_OPTION_PNG_FILTER, filter);
    wxPNGHandler handler;
    std::size_t bytes = 0;
    for (auto _ : state) {
        wxMemoryOutputStream out;
        handler.SaveFile(&image, out, false);
        bytes = out.GetSize();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Our writer: at Default the same bytes as libpng's defaults, at Fast the
// same rows deflated by libdeflate.
void WritePng(benchmark::State& state, PngCompression compression)
{
    const wxImage image = Composed(state.range(0) == 0 ? Photo : Flat);
    state.SetLabel(state.range(0) == 0 ? "photo template" : "flat template");
    std::size_t bytes = 0;
    for (auto _ : state) {
        wxMemoryOutputStream out;
        PngWriter(compression).Write(image, out);
        bytes = out.GetSize();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(WritePng, ours_default, PngCompression::Default)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WritePng, ours_fast, PngCompression::Fast)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodePng, libpng_defaults, -1, -1, -1)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodePng, run_length, -1, Z_RLE, -1)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePng, run_length_up, -1, Z_RLE, PNG_FILTER_UP)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePng, level_1, 1, -1, -1)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePng, level_1_up, 1, -1, PNG_FILTER_UP)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePng, level_3, 3, -1, -1)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePng, level_6_paeth, 6, -1, PNG_FILTER_PAETH)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePng, level_6_unfiltered, 6, -1, PNG_FILTER_NONE)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePng, level_9, 9, -1, -1)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunImageBenchmarks(argc, argv);
}
