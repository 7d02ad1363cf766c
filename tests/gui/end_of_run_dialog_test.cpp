/*
 * Builds end-of-run reports of various lengths, turns each into text with DescribeRun, shows it in
 * an EndOfRunDialog and checks the dialog's place and contents. MakeReport makes up the entries
 * from the counts in a Report, and FrameInTheCorner supplies a parent window at the screen's edge,
 * where a dialog placed by its parent could run off the screen. The dialog is shown without a
 * modal loop, so the test can inspect it while it is open.
 */
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <memory>

#include "app/end_of_run_dialog.h"
#include "batch/batch_run.h"
#include "batch/end_of_run_message.h"

namespace {

struct Report {
    const char* name;
    int failures;
    int replacements;
    int unreadableFolders;
    int pathLength;  // of each template path, one word without spaces
};

// A template path of about `length` characters.
wxString TemplatePath(int index, int length)
{
    // With index 7 and length 20, "Templates/t0007" has 15 characters, gets five x's and then
    // ".png", 24 in all. A length of 15 or less adds no padding.
    wxString path = wxString::Format("Templates/t%04d", index);
    if (int(path.size()) < length)
        path += wxString('x', length - path.size());
    return path + ".png";
}

// Unreadable folders are returned apart from the report: they are appended to the caller's array,
// which has to start empty for each report.
BatchReport MakeReport(const Report& r, wxArrayString& folders)
{
    BatchReport report;
    for (int i = 0; i < r.failures; ++i)
        report.failures.push_back({TemplatePath(i, r.pathLength), "not an image file", "unsupported"});
    for (int i = 0; i < r.replacements; ++i)
        report.replacements.push_back({wxString::Format("out/r%04d.png", i),
                                       TemplatePath(i, r.pathLength), TemplatePath(i + 1, 20)});
    for (int i = 0; i < r.unreadableFolders; ++i)
        folders.push_back(wxString::Format("Templates/locked%04d", i));
    return report;
}

// The main window where a user may leave it: in a corner of the screen.
struct FrameCloser {
    void operator()(wxFrame* frame) const
    {
        frame->Destroy();
        wxYield();
    }
};
std::unique_ptr<wxFrame, FrameCloser> FrameInTheCorner()
{
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // On a 1280 x 1024 screen with its origin at (0, 0) the window starts at (979, 823), so its
    // 500 x 300 area reaches past the right and bottom edges.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Quillaro",
                              wxPoint(screen.GetRight() - 300, screen.GetBottom() - 200),
                              wxSize(500, 300));
    frame->Show();
    return std::unique_ptr<wxFrame, FrameCloser>(frame);
}

void ShowOnScreen(wxDialog& dialog)
{
    dialog.Show();
    // The geometry is read only once the window is really on the screen; the extra yields give
    // pending size and move events time to arrive.
    while (!dialog.IsShownOnScreen())
        wxYield();
    for (int i = 0; i < 5; ++i)
        wxYield();
}

}  // namespace

// However long the report, the whole dialog is on the screen (the tests run
// on a 1280 x 1024 and on a 1024 x 768 screen), and the details box holds every
// line of it, in a box of its own that scrolls.
TEST(EndOfRunDialog, FitsTheScreenAndHoldsTheWholeReport)
{
    const Report reports[] = {
        {"500 failures", 500, 0, 0, 20},
        {"300 replacements", 0, 300, 0, 20},
        {"paths of 400 characters", 25, 25, 0, 400},
        {"every list long", 500, 300, 300, 60},
        {"a short report", 3, 1, 1, 20},
    };
    const auto frame = FrameInTheCorner();
    const wxRect screen = wxDisplay(0u).GetGeometry();
    for (const Report& r : reports) {
        SCOPED_TRACE(r.name);
        wxArrayString folders;
        const BatchReport report = MakeReport(r, folders);
        wxString details;
        const wxString message = DescribeRun(report, folders, details);
        EndOfRunDialog dialog(frame.get(), message, details);
        ShowOnScreen(dialog);

        const wxRect shown = dialog.GetScreenRect();
        EXPECT_TRUE(screen.Contains(shown))
            << shown.width << " x " << shown.height << " at (" << shown.x << ", " << shown.y
            << ") on a screen of " << screen.width << " x " << screen.height;
        EXPECT_EQ("Quillaro", dialog.GetTitle());
        EXPECT_EQ(message, dialog.GetMessage());
        EXPECT_NE(nullptr, dialog.FindWindow(wxID_OK));
        bool warningIcon = false;
        for (wxWindow* child : dialog.GetChildren())
            if (auto* icon = wxDynamicCast(child, wxStaticBitmap))
                warningIcon = icon->GetBitmap().IsOk();
        EXPECT_TRUE(warningIcon);

        wxTextCtrl* box = dialog.GetDetailsBox();
        // Empty details mean no box at all, so the checks on the box below do not apply.
        if (details.empty()) {
            EXPECT_EQ(nullptr, box);
            continue;
        }
        ASSERT_NE(nullptr, box);
        EXPECT_TRUE(box->IsMultiLine());
        EXPECT_FALSE(box->IsEditable());
        EXPECT_TRUE(shown.Contains(box->GetScreenRect()));
        EXPECT_EQ(details, dialog.GetDetails());
        // The path and the start of its reason must stand side by side, which shows that even a
        // path of 400 characters is neither cut nor broken.
        for (const BatchFailure& failure : report.failures)
            EXPECT_NE(wxNOT_FOUND, dialog.GetDetails().Find(failure.templatePath + ": not an"));
        for (const BatchReplacement& replacement : report.replacements)
            EXPECT_NE(wxNOT_FOUND, dialog.GetDetails().Find(replacement.resultPath + ": the"));
        for (const wxString& folder : folders)
            EXPECT_NE(wxNOT_FOUND, dialog.GetDetails().Find(folder + "\n"));
        dialog.Hide();
    }
}
