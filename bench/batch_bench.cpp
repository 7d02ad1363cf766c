// A whole Go run over 12 templates of 1920 x 1080 (PNG in, PNG out) beside the
// floor: merely loading and saving the same files with the same library. The
// run should cost at most 1.1 times the floor.
//
// Two floors: saving the templates themselves, and saving the images the run
// writes. A composed image has background where the template had flat red,
// which costs PNG's compressor more, so only the second floor holds the same
// encoding work as the run.
#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/support/image_bench_main.h"
#include "compose/batch_run.h"
#include "support/run_to_the_end.h"

namespace {
constexpr int templateCount = 12;
constexpr int width = 1920;
constexpr int height = 1080;

struct Workload {
    wxString folder;
    wxImage background;
    wxArrayString templates;
    std::vector<wxImage> results;  // what the run writes, kept in memory
};

// Gradients with a little noise (PNG's real cost), a key rectangle and a key
// disk, and near-key decoys; the background is smaller, so it is stretched.
wxImage MakeTemplate(int index, std::mt19937& random)
{
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    std::uniform_int_distribution<int> noise(0, 5);
    const int x0 = (index * 37) % (width / 3), y0 = (index * 23) % (height / 3);
    const int cx = width * 3 / 4, cy = height * 3 / 4, r = height / 6;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) {
            if (x >= x0 && x < x0 + width / 2 && y >= y0 && y < y0 + height / 2) {
                p[0] = 255, p[1] = 0, p[2] = 0;
            } else if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) {
                p[0] = 201 + index % 55, p[1] = 19, p[2] = 19 - index % 20;
            } else {
                p[0] = static_cast<unsigned char>(std::min(255, (x * (index + 3)) % 256 + noise(random)));
                p[1] = static_cast<unsigned char>(std::min(255, (y * 2 + index * 9) % 256 + noise(random)));
                p[2] = static_cast<unsigned char>(std::min(255, ((x ^ y) + index) % 256 + noise(random)));
                if (p[0] > 200 && p[1] < 20 && p[2] < 20)
                    p[1] = 40;
            }
        }
    return image;
}

bool workloadMade = false;

Workload& TheWorkload()
{
    static Workload workload = [] {
        workloadMade = true;
        Workload w;
        std::string pattern = (wxFileName::GetTempDir() + "/quillaro-bench-XXXXXX").ToStdString();
        w.folder = wxString::FromUTF8(mkdtemp(pattern.data()));
        wxFileName::Mkdir(w.folder + "/Templates");
        wxFileName::Mkdir(w.folder + "/run");
        wxFileName::Mkdir(w.folder + "/floor");
        std::mt19937 random(7);
        for (int i = 0; i < templateCount; ++i) {
            w.templates.push_back(wxString::Format("%s/Templates/tpl%02d.png", w.folder, i));
            MakeTemplate(i, random).SaveFile(w.templates.back(), wxBITMAP_TYPE_PNG);
        }
        w.background = MakeTemplate(99, random).Scale(1440, 720);
        RunToTheEnd progress;
        RunBatch(w.background, w.templates, w.templates, w.folder + "/run", progress);
        for (const wxString& path : w.templates)
            w.results.emplace_back(w.folder + "/run/" + path.AfterLast('/'), wxBITMAP_TYPE_PNG);
        return w;
    }();
    return workload;
}

void BM_GoRun(benchmark::State& state)
{
    Workload& w = TheWorkload();
    RunToTheEnd progress;
    for (auto _ : state) {
        const BatchReport report =
            RunBatch(w.background, w.templates, w.templates, w.folder + "/run", progress);
        if (report.written != templateCount)
            state.SkipWithError("not every template was written");
    }
}

// The floors encode PNG with libpng's defaults, as the run does, so that they
// differ from the run only by the work that is the run's own.
void SaveAsTheRunDoes(wxImage& image, const wxString& path)
{
    image.SaveFile(path);
}

void BM_FloorSavingTemplates(benchmark::State& state)
{
    Workload& w = TheWorkload();
    for (auto _ : state)
        for (const wxString& path : w.templates) {
            wxImage image(path, wxBITMAP_TYPE_ANY);
            SaveAsTheRunDoes(image, w.folder + "/floor/" + path.AfterLast('/'));
        }
}

void BM_FloorSavingResults(benchmark::State& state)
{
    Workload& w = TheWorkload();
    for (auto _ : state)
        for (std::size_t i = 0; i < w.templates.size(); ++i) {
            wxImage image(w.templates[i], wxBITMAP_TYPE_ANY);
            benchmark::DoNotOptimize(image.GetData());
            SaveAsTheRunDoes(w.results[i], w.folder + "/floor/" + w.templates[i].AfterLast('/'));
        }
}

BENCHMARK(BM_FloorSavingTemplates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSavingResults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoRun)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    return RunImageBenchmarks(argc, argv, [] {
        if (workloadMade)
            wxFileName::Rmdir(TheWorkload().folder, wxPATH_RMDIR_RECURSIVE);
    });
}
