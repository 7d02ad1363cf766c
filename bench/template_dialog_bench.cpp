// Time from a press of the templates button to the template window shown and
// laid out on screen. Needs a display:
//   xvfb-run -a ./build/bench/template_dialog_bench
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "app/main_frame.h"
#include "bench/support/gui_bench_main.h"
#include "common/command_ids.h"
#include "support/strip_pictures.h"
#include "support/temp_working_dir.h"
#include "templates/template_files.h"

namespace {

// Stands in for the modal loop: shows the window, lets the toolkit map, lay
// out and paint it, then closes it as the close box would.
class ShowOnceHook : public wxModalDialogHook {
public:
    explicit ShowOnceHook(benchmark::State& state) : state(state) {}

protected:
    int Enter(wxDialog* dialog) override
    {
        dialog->Show();
        while (!dialog->IsShownOnScreen())
            wxYield();
        wxYield();
        dialog->Update();
        state.PauseTiming();
        dialog->Hide();
        wxYield();
        state.ResumeTiming();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    benchmark::State& state;
};

// A "Templates" folder of `count` files in a temporary working directory.
class TemplatesFixture {
public:
    explicit TemplatesFixture(int count)
    {
        wxFileName::Mkdir(TemplatesFolder(), wxS_DIR_DEFAULT, 0);
        for (int i = 0; i < count; ++i)
            wxFFile(wxString::Format("%s%ctemplate%04d.png", TemplatesFolder(), wxFILE_SEP_PATH, i),
                    "w");
    }

private:
    TempWorkingDir workDir;
};

MainFrame* NewMainFrame()
{
    wxLogNull quiet;  // no icon file
    return new MainFrame(nullptr, wxID_ANY, "Quillaro");
}

void PressTemplatesButton(MainFrame* frame)
{
    wxCommandEvent press(wxEVT_BUTTON, ID_CHOOSE_TEMPLATES);
    press.SetEventObject(frame);
    frame->ProcessWindowEvent(press);
}

void DestroyFrame(MainFrame* frame)
{
    frame->Destroy();
    wxYield();
}

// Every press after the first: the previous list is taken down first.
void BM_TemplatesButtonToShownWindow(benchmark::State& state)
{
    const TemplatesFixture folder(int(state.range(0)));
    MakeStripPictures();
    MainFrame* frame = NewMainFrame();
    ShowOnceHook hook(state);
    hook.Register();
    for (auto _ : state)
        PressTemplatesButton(frame);
    hook.Unregister();
    DestroyFrame(frame);
}
BENCHMARK(BM_TemplatesButtonToShownWindow)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first press after start-up, on a dialog that has never been filled.
void BM_FirstPressToShownWindow(benchmark::State& state)
{
    const TemplatesFixture folder(int(state.range(0)));
    MakeStripPictures();
    ShowOnceHook hook(state);
    hook.Register();
    for (auto _ : state) {
        state.PauseTiming();
        MainFrame* frame = NewMainFrame();
        state.ResumeTiming();
        PressTemplatesButton(frame);
        state.PauseTiming();
        DestroyFrame(frame);
        state.ResumeTiming();
    }
    hook.Unregister();
}
BENCHMARK(BM_FirstPressToShownWindow)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The folder scan alone, as the command-line tool runs it.
void BM_ScanTemplateFolder(benchmark::State& state)
{
    const TemplatesFixture folder(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanTemplateFolder(TemplatesFolder()).files);
}
BENCHMARK(BM_ScanTemplateFolder)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
