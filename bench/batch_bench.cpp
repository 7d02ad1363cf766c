// A whole Go run over 12 templates of 1920 x 1080 (PNG in, PNG out), pressed
// in the real main window (one worker a core), beside quillaro-batch doing the
// same job with every core and with one job, and beside the floor:
// merely loading the templates and saving the same results with the same
// library on one thread. The counter "bytes" is what the run wrote. Needs a
// display:
//   xvfb-run -a ./build/bench/batch_bench
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "app/main_frame.h"
#include "bench/support/gui_bench_main.h"
#include "common/command_ids.h"
#include "support/file_chooser_answer.h"
#include "support/folder_chooser_answer.h"
#include "support/temp_working_dir.h"
#include "support/template_dialog_of.h"
#include "support/user_clicks.h"
#include "templates/template_dialog.h"

namespace {
constexpr int templateCount = 12;
constexpr int width = 1920;
constexpr int height = 1080;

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

// The workspace and a main window with everything chosen and every template
// ticked, as a user leaves it before pressing Go.
class Workspace {
public:
    Workspace()
    {
        wxFileName::Mkdir("Templates");
        wxFileName::Mkdir("out");
        std::mt19937 random(7);
        for (int i = 0; i < templateCount; ++i)
            MakeTemplate(i, random).SaveFile(wxString::Format("Templates/tpl%02d.png", i),
                                             wxBITMAP_TYPE_PNG);
        MakeTemplate(99, random).Scale(1440, 720).SaveFile("background.png", wxBITMAP_TYPE_PNG);
        {
            wxLogNull quiet;  // no artwork here
            frame = new MainFrame(nullptr, wxID_ANY, "Quillaro");
        }
        frame->Show();
        {
            AnswerFileChooser answer(work.GetPath() + "/background.png");
            Press(ID_CHOOSE_BACKGROUND);
        }
        TemplateDialog* dialog = TemplateDialogOf(frame);
        dialog->RefreshTemplateList();
        for (int i = 0; i < dialog->GetTemplateCount(); ++i) {
            Tick(TemplateBoxOf(dialog, i));
        }
        AnswerFolderChooser answer(work.GetPath() + "/out");
        Press(ID_CHOOSE_OUTPUT);
    }
    ~Workspace()
    {
        frame->Destroy();
        wxYield();
    }

    void Press(int id) { PressButton(frame, id); }

    double OutputBytes() const
    {
        double bytes = 0;
        wxArrayString written;
        wxDir::GetAllFiles("out", &written);
        for (const wxString& path : written)
            bytes += static_cast<double>(wxFileName::GetSize(path).GetValue());
        return bytes;
    }

private:
    TempWorkingDir work;
    MainFrame* frame = nullptr;
};

int Cores()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_GoRun(benchmark::State& state)
{
    Workspace workspace;
    for (auto _ : state)
        workspace.Press(ID_GO);
    state.counters["bytes"] = workspace.OutputBytes();
}

void BM_QuillaroBatch(benchmark::State& state)
{
    Workspace workspace;
    const int jobs = static_cast<int>(state.range(0));
    const wxString command =
        wxString::Format("%s --quiet --jobs %d --background background.png --templates Templates "
                         "--output out",
                         QUILLARO_BATCH_COMMAND, jobs);
    for (auto _ : state)
        if (std::system(command.utf8_str()) != 0)
            state.SkipWithError("quillaro-batch failed");
    state.SetLabel(wxString::Format("%d jobs", jobs).ToStdString());
    state.counters["bytes"] = workspace.OutputBytes();
}

// The floor: the same files read and the same results written, one after
// another, with nothing of the run's own.
void BM_FloorLoadAndSave(benchmark::State& state)
{
    Workspace workspace;
    workspace.Press(ID_GO);
    std::vector<wxImage> results;
    for (int i = 0; i < templateCount; ++i)
        results.emplace_back(wxString::Format("out/tpl%02d.png", i), wxBITMAP_TYPE_PNG);
    for (auto _ : state)
        for (int i = 0; i < templateCount; ++i) {
            wxImage image(wxString::Format("Templates/tpl%02d.png", i), wxBITMAP_TYPE_PNG);
            benchmark::DoNotOptimize(image.GetData());
            results[i].SaveFile(wxString::Format("out/tpl%02d.png", i), wxBITMAP_TYPE_PNG);
        }
    state.counters["bytes"] = workspace.OutputBytes();
}

BENCHMARK(BM_FloorLoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuillaroBatch)->Arg(1)->Arg(Cores())->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
