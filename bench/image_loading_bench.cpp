// What the checks before decoding cost: a 1920 x 1080 picture in each format
// the toolkit decodes with its own code, and JPEG, loaded from memory through
// the checks and straight through the toolkit.
#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/quantize.h>

#include <string>

#include "bench/support/image_bench_main.h"
#include "imagefile/image_loading.h"

namespace {

// A photo-like gradient with a red key area, encoded in `type`.
std::string Encoded(wxBitmapType type)
{
    wxImage picture(1920, 1080, false);
    unsigned char* p = picture.GetData();
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x, p += 3) {
            const bool key = x > 600 && x < 1300 && y > 300 && y < 800;
            p[0] = key ? 250 : static_cast<unsigned char>(x / 8);
            p[1] = key ? 4 : static_cast<unsigned char>(y / 5);
            p[2] = key ? 4 : static_cast<unsigned char>((x + y) / 12);
        }
    if (type == wxBITMAP_TYPE_GIF) {
        wxImage reduced;
        wxQuantize::Quantize(picture, reduced, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE);
        picture = reduced;
    }
    wxMemoryOutputStream out;
    picture.SaveFile(out, type);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

void BM_Checked(benchmark::State& state, wxBitmapType type)
{
    const std::string bytes = Encoded(type);
    for (auto _ : state) {
        wxImage image;
        wxString reason;
        if (!LoadImageFromMemory(bytes.data(), bytes.size(), image, reason))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(image.GetData());
    }
}

void BM_ToolkitOnly(benchmark::State& state, wxBitmapType type)
{
    const std::string bytes = Encoded(type);
    for (auto _ : state) {
        wxMemoryInputStream in(bytes.data(), bytes.size());
        wxImage image;
        if (!image.LoadFile(in, type))
            state.SkipWithError("failed");
        benchmark::DoNotOptimize(image.GetData());
    }
}

BENCHMARK_CAPTURE(BM_Checked, bmp, wxBITMAP_TYPE_BMP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToolkitOnly, bmp, wxBITMAP_TYPE_BMP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Checked, gif, wxBITMAP_TYPE_GIF)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToolkitOnly, gif, wxBITMAP_TYPE_GIF)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Checked, xpm, wxBITMAP_TYPE_XPM)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToolkitOnly, xpm, wxBITMAP_TYPE_XPM)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Checked, png, wxBITMAP_TYPE_PNG)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToolkitOnly, png, wxBITMAP_TYPE_PNG)->Unit(benchmark::kMillisecond);
// JPEG goes through libjpeg directly, with the checks' walk of its markers.
BENCHMARK_CAPTURE(BM_Checked, jpeg, wxBITMAP_TYPE_JPEG)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToolkitOnly, jpeg, wxBITMAP_TYPE_JPEG)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunImageBenchmarks(argc, argv);
}
