// Time from a press of the templates button to the template window shown and
// laid out on screen, first and later presses, the time of the toggle
// button's Check All and Uncheck All, of one wheel notch over the list and of
// quitting with a filled list. Needs a display:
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
#include "support/wheel_notch.h"
#include "support/template_dialog_of.h"
#include "support/temp_working_dir.h"
#include "templates/can_scroll_panel.h"
#include "templates/template_dialog.h"
#include "templates/template_files.h"

namespace {

// Stands in for the modal loop: shows the window, lets the toolkit map, lay
// out and paint it, then closes it as the close box would. The closing is
// left out of the time of `state`, when there is one.
class ShowOnceHook : public wxModalDialogHook {
public:
    explicit ShowOnceHook(benchmark::State* state) : state(state) {}

protected:
    int Enter(wxDialog* dialog) override
    {
        dialog->Show();
        while (!dialog->IsShownOnScreen())
            wxYield();
        wxYield();
        dialog->Update();
        if (state)
            state->PauseTiming();
        dialog->Hide();
        wxYield();
        if (state)
            state->ResumeTiming();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    benchmark::State* state;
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

// Every press after the first: the previous list is taken down first. The
// first press, which finds the dialog empty, is not timed.
void BM_SecondPressToShownWindow(benchmark::State& state)
{
    const TemplatesFixture folder(int(state.range(0)));
    MakeStripPictures();
    MainFrame* frame = NewMainFrame();
    {
        ShowOnceHook untimed(nullptr);
        untimed.Register();
        PressTemplatesButton(frame);
        untimed.Unregister();
    }
    ShowOnceHook hook(&state);
    hook.Register();
    for (auto _ : state)
        PressTemplatesButton(frame);
    hook.Unregister();
    DestroyFrame(frame);
}
BENCHMARK(BM_SecondPressToShownWindow)->Arg(100)->Arg(2000)->Arg(10000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The first press after start-up, on a dialog that has never been filled.
void BM_FirstPressToShownWindow(benchmark::State& state)
{
    const TemplatesFixture folder(int(state.range(0)));
    MakeStripPictures();
    ShowOnceHook hook(&state);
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
BENCHMARK(BM_FirstPressToShownWindow)->Arg(100)->Arg(2000)->Arg(10000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Lets the toolkit handle everything a press left behind (layout, painting).
void SettleOnScreen(wxDialog* dialog)
{
    wxYield();
    dialog->Update();
}

void PressToggle(TemplateDialog* dialog)
{
    wxWindow* button = dialog->FindWindow(ID_TOGGLE_ALL);
    wxCommandEvent press(wxEVT_BUTTON, ID_TOGGLE_ALL);
    press.SetEventObject(button);
    button->ProcessWindowEvent(press);
}

// The main window's template window, listing the folder anew and shown on
// screen, as a click on the button leaves it.
TemplateDialog* ShowTemplateWindow(MainFrame* frame)
{
    TemplateDialog* dialog = TemplateDialogOf(frame);
    dialog->RefreshTemplateList();
    dialog->Show();
    while (!dialog->IsShownOnScreen())
        wxYield();
    SettleOnScreen(dialog);
    return dialog;
}

// One press of the toggle button on the shown window, to the window painted
// again: Check All when `check` is 1, Uncheck All when 0. The press that
// goes the other way between two timed ones is not timed.
void BM_ToggleAllOnShownWindow(benchmark::State& state)
{
    const bool check = state.range(1) != 0;
    const TemplatesFixture folder(int(state.range(0)));
    MakeStripPictures();
    MainFrame* frame = NewMainFrame();
    TemplateDialog* dialog = ShowTemplateWindow(frame);
    for (auto _ : state) {
        state.PauseTiming();
        if (check != (dialog->GetCheckedCount() == 0)) {
            PressToggle(dialog);
            SettleOnScreen(dialog);
        }
        state.ResumeTiming();
        PressToggle(dialog);
        SettleOnScreen(dialog);
    }
    dialog->Hide();
    DestroyFrame(frame);
}
BENCHMARK(BM_ToggleAllOnShownWindow)->ArgNames({"files", "check"})->Args({2000, 1})
    ->Args({2000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// One notch of the wheel over the shown list, to the window painted again,
// going down the list and, at its end, up again.
void BM_WheelNotchOnShownList(benchmark::State& state)
{
    const TemplatesFixture folder(int(state.range(0)));
    MakeStripPictures();
    MainFrame* frame = NewMainFrame();
    TemplateDialog* dialog = ShowTemplateWindow(frame);
    auto* canvas = wxDynamicCast(dialog->FindWindow(ID_FIRST_TEMPLATE)->GetParent(),
                                 CanScrollPanel);
    bool down = true;
    for (auto _ : state) {
        const int before = canvas->GetViewStart().y;
        WheelNotch(canvas, down);
        SettleOnScreen(dialog);
        if (canvas->GetViewStart().y == before)
            down = !down;
    }
    dialog->Hide();
    DestroyFrame(frame);
}
BENCHMARK(BM_WheelNotchOnShownList)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// From the Exit command, with a filled list, to the main window gone and
// deleted as the toolkit deletes it when the main loop has returned.
void BM_QuitWithFilledList(benchmark::State& state)
{
    const TemplatesFixture folder(int(state.range(0)));
    MakeStripPictures();
    ShowOnceHook untimed(nullptr);
    untimed.Register();
    for (auto _ : state) {
        state.PauseTiming();
        MainFrame* frame = NewMainFrame();
        frame->Show();
        PressTemplatesButton(frame);
        wxYield();
        state.ResumeTiming();
        wxCommandEvent exit(wxEVT_MENU, ID_MENU_EXIT);
        exit.SetEventObject(frame);
        frame->ProcessWindowEvent(exit);
        DestroyFrame(frame);
    }
    untimed.Unregister();
}
BENCHMARK(BM_QuitWithFilledList)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)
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
