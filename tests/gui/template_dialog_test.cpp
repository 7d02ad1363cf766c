#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/main_frame.h"
#include "common/command_ids.h"
#include "support/file_bytes.h"
#include "support/modal_hook.h"
#include "support/no_read_override.h"
#include "support/strip_pictures.h"
#include "support/temp_working_dir.h"
#include "support/template_dialog_of.h"
#include "support/wheel_notch.h"
#include "templates/can_scroll_panel.h"
#include "templates/template_dialog.h"
#include "templates/template_files.h"

namespace {

// Native form of a path written with '/'.
wxString Native(const wxString& path)
{
    wxString native = path;
    native.Replace("/", wxString(wxFILE_SEP_PATH));
    return native;
}

// A dialog as the main window makes it, deleted as the main window does.
std::unique_ptr<TemplateDialog> NewDialog()
{
    return std::make_unique<TemplateDialog>(nullptr, wxID_ANY, "Template Selection Panel");
}

// Runs each test in a fresh temporary working directory, where the test
// builds its own "Templates" folder.
class TemplatesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(workDir.IsOk()); }

    static void MakeFile(const wxString& path)
    {
        const wxFileName name(Native(path));
        if (name.GetDirCount() > 0)
            wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFFile file(name.GetFullPath(), "w");
        ASSERT_TRUE(file.IsOpened()) << path;
        file.Write("x");
    }

    // Removes "Templates", folder or file, quietly: a logged error would
    // open a message box at the next idle time.
    static void RemoveTemplates()
    {
        if (wxDirExists("Templates"))
            wxFileName::Rmdir("Templates", wxPATH_RMDIR_RECURSIVE);
        if (wxFileExists("Templates"))
            wxRemoveFile("Templates");
    }

    static void MakeFolder(const wxString& path)
    {
        wxFileName::Mkdir(Native(path), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }

    // A dialog shown on `count` templates, t0000.png, t0001.png and on.
    static std::unique_ptr<TemplateDialog> ShownDialogOf(int count)
    {
        for (int i = 0; i < count; ++i)
            MakeFile(wxString::Format("Templates/t%04d.png", i));
        auto dialog = NewDialog();
        dialog->RefreshTemplateList();
        dialog->Show();
        wxYield();
        return dialog;
    }

    // The main window as the program builds it.
    static MainFrame* NewMainFrame()
    {
        MakeStripPictures();
        wxLogNull quiet;  // no icon file
        return new MainFrame(nullptr, wxID_ANY, "Quillaro");
    }

    TempWorkingDir workDir;
};

wxCheckBox* Box(TemplateDialog& dialog, int index)
{
    return TemplateBoxOf(&dialog, index);
}

wxString ToggleLabel(TemplateDialog& dialog)
{
    return dialog.FindWindow(ID_TOGGLE_ALL)->GetLabel();
}

// A click as the user makes it: the box changes, then its event travels up.
void Click(TemplateDialog& dialog, int index)
{
    wxCheckBox* box = Box(dialog, index);
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(box->GetValue() ? 1 : 0);
    event.SetEventObject(box);
    box->ProcessWindowEvent(event);
}

void PressToggle(TemplateDialog& dialog)
{
    wxWindow* button = dialog.FindWindow(ID_TOGGLE_ALL);
    wxCommandEvent event(wxEVT_BUTTON, ID_TOGGLE_ALL);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Flags, count and boxes agree, as the batch run relies on.
::testing::AssertionResult CatalogueMatchesBoxes(TemplateDialog& dialog)
{
    const int count = dialog.GetTemplateCount();
    if (int(dialog.GetCheckedFlags().size()) != count ||
        int(dialog.GetTemplatePaths().size()) != count)
        return ::testing::AssertionFailure() << "sizes differ from the template count " << count;
    int ticked = 0;
    for (int i = 0; i < count; ++i) {
        wxCheckBox* box = Box(dialog, i);
        if (!box)
            return ::testing::AssertionFailure() << "no checkbox " << ID_FIRST_TEMPLATE + i;
        if (dialog.GetCheckedFlags()[i] != (box->GetValue() ? 1 : 0))
            return ::testing::AssertionFailure() << "flag " << i << " differs from its box";
        ticked += box->GetValue() ? 1 : 0;
    }
    if (dialog.GetCheckedCount() != ticked)
        return ::testing::AssertionFailure()
               << "checked count " << dialog.GetCheckedCount() << ", ticked boxes " << ticked;
    if (dialog.FindWindow(ID_FIRST_TEMPLATE + count))
        return ::testing::AssertionFailure() << "a checkbox beyond the catalogue";
    return ::testing::AssertionSuccess();
}

// The boxes in view, as they are now (nothing scrolled): every row that the
// view shows has its entry's box, shown, in column order, with its label and
// tick, and they fill the view from top to bottom.
::testing::AssertionResult BoxesFillTheView(TemplateDialog& dialog, CanScrollPanel* canvas)
{
    const wxRect view(wxPoint(0, 0), canvas->GetClientSize());
    int inView = 0, top = view.GetBottom(), bottom = 0;
    wxCheckBox* previous = nullptr;
    for (int i = 0; i < dialog.GetTemplateCount(); ++i) {
        auto* box = wxDynamicCast(dialog.FindWindow(ID_FIRST_TEMPLATE + i), wxCheckBox);
        if (!box) {
            previous = nullptr;
            continue;
        }
        if (box->GetParent() != canvas)
            return ::testing::AssertionFailure() << "box " << i << " not on the canvas";
        if (previous && box->GetPosition().y != previous->GetRect().GetBottom() + 1 + 4)
            return ::testing::AssertionFailure() << "box " << i << " not 4 pixels below the one before";
        previous = box;
        if (!view.Intersects(box->GetRect()))
            continue;
        if (!box->IsShown())
            return ::testing::AssertionFailure() << "box " << i << " in view but hidden";
        if (box->GetLabel() != TemplateLabel(dialog.GetTemplatePaths()[i]))
            return ::testing::AssertionFailure() << "box " << i << " reads " << box->GetLabel();
        if (box->GetValue() != (dialog.GetCheckedFlags()[i] != 0))
            return ::testing::AssertionFailure() << "box " << i << " differs from its flag";
        ++inView;
        top = std::min(top, box->GetPosition().y);
        bottom = std::max(bottom, box->GetRect().GetBottom());
    }
    if (inView < 10)
        return ::testing::AssertionFailure() << "only " << inView << " boxes in view";
    if (top > 6 || bottom < view.GetBottom() - 6)
        return ::testing::AssertionFailure()
               << "the boxes in view stand from " << top << " to " << bottom << " of "
               << view.GetBottom();
    return ::testing::AssertionSuccess();
}

// Folder part of a path, "" for a file directly in "Templates".
wxString FolderBelowTemplates(const wxString& path)
{
    return wxFileName(path).GetPath().AfterFirst(wxFILE_SEP_PATH);
}

bool IsBelow(const wxString& folder, const wxString& ancestor)
{
    return ancestor.empty() || folder == ancestor || folder.StartsWith(ancestor + wxFILE_SEP_PATH);
}

TEST_F(TemplatesTest, ScanListsEveryFileSubfoldersFirstWithLabelsAndIds)
{
    // Relative path below "Templates" -> label.
    const std::map<wxString, wxString> expected = {
        {"top.png", "top"},
        {"a.b.png", "a"},
        {"noext", "noext"},
        {".hidden", ""},
        {"Thumbs.db", "Thumbs"},
        {"x/red.png", "red"},
        {"y/red.png", "red"},
        {"y/z/deep.gif", "deep"},
        {".secret/s.png", "s"},
        {".secret/inner/t.jpg", "t"},
    };
    for (const auto& entry : expected)
        MakeFile("Templates/" + entry.first);
    MakeFolder("Templates/empty");

    auto dialog = NewDialog();
    dialog->RefreshTemplateList();

    const wxArrayString& paths = dialog->GetTemplatePaths();
    ASSERT_EQ(dialog->GetTemplateCount(), int(expected.size()));
    EXPECT_EQ(dialog->GetCheckedCount(), 0);
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));

    std::set<wxString> listed;
    for (int i = 0; i < int(paths.size()); ++i) {
        const wxString prefix = wxString("Templates") + wxFILE_SEP_PATH;
        ASSERT_TRUE(paths[i].StartsWith(prefix)) << paths[i];
        listed.insert(paths[i]);
        bool known = false;
        for (const auto& entry : expected) {
            if (paths[i] == prefix + Native(entry.first)) {
                known = true;
                EXPECT_EQ(Box(*dialog, i)->GetLabel(), entry.second) << paths[i];
            }
        }
        EXPECT_TRUE(known) << paths[i];
    }
    EXPECT_EQ(listed.size(), expected.size()) << "a file listed twice or missing";

    // The file system's own order is kept, so check the shape of the order:
    // a folder's own files come after everything in its subfolders, and each
    // folder's contents stand together.
    for (int i = 0; i < int(paths.size()); ++i) {
        const wxString folder = FolderBelowTemplates(paths[i]);
        int last = i;
        for (int j = 0; j < int(paths.size()); ++j) {
            const wxString other = FolderBelowTemplates(paths[j]);
            if (j > i && other != folder) {
                EXPECT_FALSE(IsBelow(other, folder))
                    << paths[j] << " comes after " << paths[i] << ", a file of its parent";
            }
            if (j > i && IsBelow(other, folder))
                last = j;
        }
        for (int j = i; j <= last; ++j)
            EXPECT_TRUE(IsBelow(FolderBelowTemplates(paths[j]), folder))
                << paths[j] << " splits the contents of the folder of " << paths[i];
    }
}

// One step of a user's session with the window, and what it must show after.
struct Step {
    enum Action { CLICK, TOGGLE, RESCAN } action;
    int index;  // the box clicked
    int checkedCount;
    const char* toggleLabel;
};

struct TickCase {
    const char* name;
    int templates;
    std::vector<Step> steps;
};

TEST_F(TemplatesTest, TicksAndTogglesKeepFlagsCountAndBoxesTogether)
{
    const std::vector<TickCase> cases = {
        {"all ticked by hand, then toggled twice",
         3,
         {{Step::CLICK, 0, 1, "Check All"},
          {Step::CLICK, 1, 2, "Check All"},
          {Step::CLICK, 2, 3, "Check All"},
          {Step::TOGGLE, 0, 3, "Uncheck All"},
          {Step::TOGGLE, 0, 0, "Check All"}}},
        {"Uncheck All with some unticked by hand",
         4,
         {{Step::TOGGLE, 0, 4, "Uncheck All"},
          {Step::CLICK, 1, 3, "Uncheck All"},
          {Step::CLICK, 3, 2, "Uncheck All"},
          {Step::CLICK, 1, 3, "Uncheck All"},
          {Step::TOGGLE, 0, 0, "Check All"}}},
        {"toggle after a rescan",
         3,
         {{Step::TOGGLE, 0, 3, "Uncheck All"},
          {Step::RESCAN, 0, 0, "Uncheck All"},
          {Step::TOGGLE, 0, 0, "Check All"},
          {Step::CLICK, 2, 1, "Check All"},
          {Step::TOGGLE, 0, 3, "Uncheck All"}}},
        {"no templates",
         0,
         {{Step::TOGGLE, 0, 0, "Uncheck All"}, {Step::TOGGLE, 0, 0, "Check All"}}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTemplates();
        MakeFolder("Templates");
        for (int i = 0; i < c.templates; ++i)
            MakeFile(wxString::Format("Templates/t%d.png", i));

        auto dialog = NewDialog();
        dialog->RefreshTemplateList();
        ASSERT_EQ(dialog->GetTemplateCount(), c.templates);
        for (size_t s = 0; s < c.steps.size(); ++s) {
            const Step& step = c.steps[s];
            SCOPED_TRACE(testing::Message() << "after step " << s + 1);
            if (step.action == Step::CLICK)
                Click(*dialog, step.index);
            else if (step.action == Step::TOGGLE)
                PressToggle(*dialog);
            else
                dialog->RefreshTemplateList();
            EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
            EXPECT_EQ(dialog->GetCheckedCount(), step.checkedCount);
            EXPECT_EQ(ToggleLabel(*dialog), step.toggleLabel);
        }
    }
}

TEST_F(TemplatesTest, RescanClearsTicksAndFollowsTheFolder)
{
    MakeFile("Templates/a.png");
    MakeFile("Templates/b.png");
    auto dialog = NewDialog();
    dialog->RefreshTemplateList();
    Click(*dialog, 0);
    Click(*dialog, 1);
    ASSERT_EQ(dialog->GetCheckedCount(), 2);

    ASSERT_TRUE(wxRemoveFile(Native("Templates/a.png")));
    MakeFile("Templates/c.png");
    MakeFile("Templates/d.png");
    dialog->RefreshTemplateList();

    EXPECT_EQ(dialog->GetTemplateCount(), 3);
    EXPECT_EQ(dialog->GetCheckedCount(), 0);
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
    std::set<wxString> labels;
    for (int i = 0; i < dialog->GetTemplateCount(); ++i)
        labels.insert(Box(*dialog, i)->GetLabel());
    EXPECT_EQ(labels, (std::set<wxString>{"b", "c", "d"}));
}

// The window keeps what the engine needs of the last scan: the folders it
// reached, and those it could not list. Links back into the folder are passed
// by, so the scan ends and lists each file once.
TEST_F(TemplatesTest, KeepsTheFoldersOfTheLastScanAndThoseItCouldNotList)
{
    MakeFile("Templates/a.png");
    MakeFile("Templates/open/b.png");
    MakeFile("Templates/locked/c.png");
    ASSERT_EQ(0, symlink(".", "Templates/self"));
    ASSERT_EQ(0, symlink("..", "Templates/open/up"));
    ASSERT_EQ(0, chmod("Templates/locked", 0));
    auto dialog = NewDialog();
    bool locked = false;
    {
        // Root reads past permissions: this thread gives that up meanwhile.
        NoReadOverride asOthers;
        locked = asOthers.CannotList("Templates/locked");
        dialog->RefreshTemplateList();
    }
    chmod("Templates/locked", 0700);
    if (!locked)
        GTEST_SKIP() << NoReadOverride::NotLockedOut();
    wxArrayString paths = dialog->GetTemplatePaths();
    paths.Sort();
    EXPECT_EQ(Names({"Templates/a.png", "Templates/open/b.png"}), paths);
    EXPECT_EQ(Names({"Templates/locked"}), dialog->GetUnreadableFolders());
    wxArrayString folders = dialog->GetScannedFolders();
    folders.Sort();
    EXPECT_EQ(Names({"Templates", "Templates/locked", "Templates/open"}), folders);

    // A later scan forgets them.
    RemoveTemplates();
    dialog->RefreshTemplateList();
    EXPECT_TRUE(dialog->GetUnreadableFolders().empty());
    EXPECT_TRUE(dialog->GetScannedFolders().empty());
}

// Without a "Templates" folder the scan stops before refitting: the window
// keeps the size it had, and a previous scan's boxes are gone.
TEST_F(TemplatesTest, NoTemplatesFolderGivesAnEmptyListAndKeepsTheSize)
{
    for (const bool plainFile : {false, true}) {
        SCOPED_TRACE(plainFile ? "\"Templates\" is a plain file" : "no \"Templates\"");
        RemoveTemplates();
        if (plainFile)
            MakeFile("Templates");

        auto dialog = NewDialog();
        const wxSize built = dialog->GetSize();
        dialog->RefreshTemplateList();
        EXPECT_EQ(dialog->GetTemplateCount(), 0);
        EXPECT_EQ(dialog->GetSize(), built);

        RemoveTemplates();
        MakeFile("Templates/one.png");
        MakeFile("Templates/two.png");
        dialog->RefreshTemplateList();
        ASSERT_EQ(dialog->GetTemplateCount(), 2);
        const wxSize scanned = dialog->GetSize();
        EXPECT_NE(scanned, built);

        RemoveTemplates();
        if (plainFile)
            MakeFile("Templates");
        dialog->RefreshTemplateList();
        EXPECT_EQ(dialog->GetTemplateCount(), 0);
        EXPECT_EQ(dialog->GetCheckedCount(), 0);
        EXPECT_TRUE(dialog->GetTemplatePaths().empty());
        EXPECT_TRUE(dialog->GetCheckedFlags().empty());
        EXPECT_EQ(Box(*dialog, 0), nullptr);
        EXPECT_EQ(dialog->GetSize(), scanned);
    }
}

// The canvas keeps its 200 x 500 and scrolls a long column in steps of 5,
// also when a rescan of the hidden window changes the column but not the
// canvas's size.
TEST_F(TemplatesTest, ManyTemplatesScrollInOneColumn)
{
    auto dialog = NewDialog();
    for (const int count : {100, 160}) {
        SCOPED_TRACE(testing::Message() << count << " templates");
        for (int i = 0; i < count; ++i)
            MakeFile(wxString::Format("Templates/t%03d.png", i));
        dialog->RefreshTemplateList();
        dialog->Show();
        wxYield();

        auto* canvas = wxDynamicCast(Box(*dialog, 0)->GetParent(), CanScrollPanel);
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->GetSize(), wxSize(200, 500));
        int stepX = 0, stepY = 0;
        canvas->GetScrollPixelsPerUnit(&stepX, &stepY);
        EXPECT_EQ(stepX, 5);
        EXPECT_EQ(stepY, 5);

        int bottom = 0;
        for (int i = 0; i < dialog->GetTemplateCount(); ++i) {
            wxCheckBox* box = Box(*dialog, i);
            const wxRect rect(canvas->CalcUnscrolledPosition(box->GetPosition()), box->GetSize());
            EXPECT_EQ(rect.GetSize(), Box(*dialog, i)->GetBestSize()) << "box " << i;
            EXPECT_EQ(rect.x, 2) << "box " << i;
            EXPECT_EQ(rect.y, bottom + (i == 0 ? 2 : 4)) << "box " << i;
            bottom = rect.GetBottom() + 1;
        }
        EXPECT_EQ(canvas->GetVirtualSize().y, bottom + 2);
        dialog->Hide();
    }
}

// Whichever part of a long list is in view, its boxes are there to be seen
// and clicked; Check All and Uncheck All reach every box, in view or not,
// and send no checkbox event.
TEST_F(TemplatesTest, ToggleAllReachesEveryBoxOfALongListAndTheBoxesInViewShow)
{
    const int count = 400;
    for (int i = 0; i < count; ++i)
        MakeFile(wxString::Format("Templates/t%03d.png", i));
    auto dialog = NewDialog();
    int checkboxEvents = 0;
    dialog->Bind(wxEVT_CHECKBOX, [&checkboxEvents](wxCommandEvent& event) {
        ++checkboxEvents;
        event.Skip();
    });
    dialog->RefreshTemplateList();
    dialog->Show();
    wxYield();
    auto* canvas = wxDynamicCast(Box(*dialog, 0)->GetParent(), CanScrollPanel);
    ASSERT_NE(canvas, nullptr);

    const auto boxesInViewShow = [&] { return BoxesFillTheView(*dialog, canvas); };

    EXPECT_TRUE(boxesInViewShow());
    PressToggle(*dialog);
    EXPECT_EQ(dialog->GetCheckedCount(), count);
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
    int unitsX = 0, unitsY = 0;
    canvas->GetVirtualSize(&unitsX, &unitsY);
    for (const int y : {unitsY / 5 / 2, unitsY / 5, 0}) {
        SCOPED_TRACE(testing::Message() << "scrolled to unit " << y);
        canvas->Scroll(0, y);
        wxYield();
        EXPECT_TRUE(boxesInViewShow());
    }
    Click(*dialog, count - 1);
    EXPECT_EQ(checkboxEvents, 1);
    EXPECT_EQ(dialog->GetCheckedCount(), count - 1);
    PressToggle(*dialog);
    EXPECT_EQ(dialog->GetCheckedCount(), 0);
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
    PressToggle(*dialog);
    EXPECT_EQ(dialog->GetCheckedCount(), count);
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
    EXPECT_EQ(checkboxEvents, 1);

    // A rescan brings the same boxes back, in view.
    dialog->RefreshTemplateList();
    EXPECT_TRUE(boxesInViewShow());
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
    dialog->Hide();
}

// Each notch of the wheel shows the boxes it brings into view at once, down a
// long list and back; a tick made before scrolling away is there on return.
TEST_F(TemplatesTest, WheelScrollingShowsTheBoxesAsItGoes)
{
    const int count = 2000;
    auto dialog = ShownDialogOf(count);
    CanScrollPanel* canvas = TemplateListOf(dialog.get());
    ASSERT_NE(canvas, nullptr);
    Click(*dialog, 1);
    for (const bool down : {true, false}) {
        for (int notch = 0; notch < 30; ++notch) {
            SCOPED_TRACE(testing::Message() << (down ? "down" : "up") << ", notch " << notch);
            const int before = canvas->GetViewStart().y;
            WheelNotch(canvas, down);
            ASSERT_TRUE(down ? canvas->GetViewStart().y > before
                             : canvas->GetViewStart().y < before || before == 0);
            EXPECT_TRUE(BoxesFillTheView(*dialog, canvas));
        }
    }
    EXPECT_EQ(canvas->GetViewStart().y, 0);
    EXPECT_TRUE(Box(*dialog, 1)->GetValue());
    EXPECT_EQ(dialog->GetCheckedCount(), 1);
    dialog->Hide();
}

// Tab goes through the window's order, Check All then every entry of the
// list in order, and wraps at either end; Shift+Tab goes back. Each entry,
// reached by the keyboard, is scrolled into view with its box focused.
TEST_F(TemplatesTest, TabWalksCheckAllAndEveryEntryInOrderAndWraps)
{
    const int count = 2000;
    auto dialog = ShownDialogOf(count);
    CanScrollPanel* canvas = TemplateListOf(dialog.get());
    wxWindow* toggle = dialog->FindWindow(ID_TOGGLE_ALL);
    const auto pressTab = [&](bool back) {
        wxWindow* focus = wxWindow::FindFocus();
        wxKeyEvent tab(wxEVT_CHAR_HOOK);
        tab.m_keyCode = WXK_TAB;
        tab.m_shiftDown = back;
        tab.SetEventObject(focus);
        focus->ProcessWindowEvent(tab);
    };
    // The focused entry, -1 for the toggle button; its box must be in view.
    const auto focused = [&]() -> int {
        wxWindow* focus = wxWindow::FindFocus();
        if (focus == toggle)
            return -1;
        const int entry = canvas->EntryOf(focus);
        if (entry < 0 || focus->GetId() != ID_FIRST_TEMPLATE + entry)
            return -2;
        if (!wxRect(wxPoint(0, 0), canvas->GetClientSize()).Contains(focus->GetRect()))
            return -3;
        return entry;
    };
    toggle->SetFocus();
    ASSERT_EQ(focused(), -1);
    for (int step = 0; step < count; ++step) {
        pressTab(false);
        ASSERT_EQ(focused(), step);
    }
    pressTab(false);
    EXPECT_EQ(focused(), -1) << "Tab from the last entry goes to Check All";
    pressTab(false);
    EXPECT_EQ(focused(), 0) << "and on to the first entry";
    pressTab(true);
    EXPECT_EQ(focused(), -1);
    pressTab(true);
    EXPECT_EQ(focused(), count - 1) << "Shift+Tab from Check All goes to the last entry";
    pressTab(true);
    EXPECT_EQ(focused(), count - 2);

    // The focused box stays with its entry while the wheel scrolls it away.
    for (int notch = 0; notch < 10; ++notch)
        WheelNotch(canvas, false);
    EXPECT_EQ(canvas->EntryOf(wxWindow::FindFocus()), count - 2);
    EXPECT_TRUE(BoxesFillTheView(*dialog, canvas));
    pressTab(false);
    EXPECT_EQ(focused(), count - 1);
    dialog->Hide();
}

// Escape, sent where a key press in the window goes first, ends the modal
// loop as the close box does: hidden, not destroyed, the ticks kept.
TEST_F(TemplatesTest, EscapeClosesTheWindowLikeItsCloseBox)
{
    for (int i = 0; i < 3; ++i)
        MakeFile(wxString::Format("Templates/t%d.png", i));
    MainFrame* frame = NewMainFrame();
    TemplateDialog* dialog = TemplateDialogOf(frame);
    dialog->CallAfter([dialog] {
        Click(*dialog, 1);
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        wxCheckBox* box = Box(*dialog, 1);
        escape.SetEventObject(box);
        box->ProcessWindowEvent(escape);
        if (dialog->IsModal())  // not closed: fail instead of waiting
            dialog->EndModal(wxID_ABORT);
    });
    dialog->RefreshTemplateList();
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetCheckedCount(), 1);
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
    frame->Destroy();
    wxYield();
}

TEST_F(TemplatesTest, CloseBoxKeepsTheTicksForTheNextGo)
{
    for (int i = 0; i < 5; ++i)
        MakeFile(wxString::Format("Templates/t%d.png", i));
    MainFrame* frame = NewMainFrame();
    TemplateDialog* dialog = TemplateDialogOf(frame);
    ASSERT_NE(dialog, nullptr);

    // Runs inside the real modal loop: ticks three boxes, then closes the
    // window as its close box does.
    dialog->CallAfter([dialog] {
        Click(*dialog, 0);
        Click(*dialog, 2);
        Click(*dialog, 4);
        dialog->Close();
    });
    wxCommandEvent press(wxEVT_BUTTON, ID_CHOOSE_TEMPLATES);
    press.SetEventObject(frame);
    frame->ProcessWindowEvent(press);

    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetCheckedCount(), 3);
    EXPECT_TRUE(CatalogueMatchesBoxes(*dialog));
    frame->Destroy();
    wxYield();
}

TEST_F(TemplatesTest, TemplatesButtonRescansThenShowsTheWindowModally)
{
    MakeFile("Templates/a.png");
    MainFrame* frame = NewMainFrame();
    TemplateDialog* dialog = TemplateDialogOf(frame);
    EXPECT_EQ(dialog->GetTemplateCount(), 0);

    wxCommandEvent press(wxEVT_BUTTON, ID_CHOOSE_TEMPLATES);
    press.SetEventObject(frame);
    wxTEST_DIALOG(frame->ProcessWindowEvent(press),
                  wxExpectDismissableModal<TemplateDialog>(wxID_CANCEL));
    EXPECT_EQ(dialog->GetTemplateCount(), 1);

    Click(*dialog, 0);
    MakeFile("Templates/b.png");
    wxTEST_DIALOG(frame->ProcessWindowEvent(press),
                  wxExpectDismissableModal<TemplateDialog>(wxID_CANCEL));
    EXPECT_EQ(dialog->GetTemplateCount(), 2);
    EXPECT_EQ(dialog->GetCheckedCount(), 0);
    frame->Destroy();
    wxYield();
}

// Each opening centres the window on the main window, also the first one
// without a "Templates" folder, when the window still has its empty size,
// and the next one, when the list has made it larger.
TEST_F(TemplatesTest, TheWindowOpensCentredOnTheMainWindow)
{
    MainFrame* frame = NewMainFrame();
    frame->SetSize(300, 150, 500, 300);
    frame->Show();
    wxYield();
    TemplateDialog* dialog = TemplateDialogOf(frame);
    wxCommandEvent press(wxEVT_BUTTON, ID_CHOOSE_TEMPLATES);
    press.SetEventObject(frame);
    for (const bool withTemplates : {false, true}) {
        SCOPED_TRACE(withTemplates ? "with templates" : "no \"Templates\" folder");
        if (withTemplates)
            MakeFile("Templates/a.png");
        wxTEST_DIALOG(frame->ProcessWindowEvent(press),
                      wxExpectDismissableModal<TemplateDialog>(wxID_CANCEL));
        const wxPoint centre = dialog->GetRect().GetPosition() + dialog->GetSize() / 2;
        const wxPoint frameCentre = frame->GetRect().GetPosition() + frame->GetSize() / 2;
        EXPECT_NEAR(centre.x, frameCentre.x, 2);
        EXPECT_NEAR(centre.y, frameCentre.y, 2);
    }
    frame->Destroy();
    wxYield();
}

// Creation by class name makes an empty object, without window or sizer.
TEST(CanScrollPanelTest, IsKnownByItsClassName)
{
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("CanScrollPanel"));
    auto* canvas = wxDynamicCast(made.get(), CanScrollPanel);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetSizer(), nullptr);
    EXPECT_TRUE(canvas->IsKindOf(wxCLASSINFO(wxScrolledWindow)));
}

}  // namespace
