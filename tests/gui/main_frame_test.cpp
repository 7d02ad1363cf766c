/*
 * Checks the main window from its menus and button strip to the way it closes. The layout tests
 * read the menu bar, child windows and sizers of a fresh frame, and one test calls
 * BuildCommandStrip directly on a plain parent. The click test sends simulated mouse input and
 * uses a CommandRecorder, pushed in front of the frame, to see which commands arrive. Menu
 * commands are sent straight to the frame as events, and exit and close run inside the
 * application's main loop under a time limit.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/main_frame.h"
#include "common/command_ids.h"
#include "strip/command_strip.h"
#include "strip/image_button.h"
#include "support/modal_hook.h"
#include "support/wait_for.h"

namespace {

// Destroys a top-level window at the end of a test and lets the destruction happen.
struct FrameCloser {
    void operator()(wxWindow* w) const
    {
        w->Destroy();
        wxYield();
    }
};
using FramePtr = std::unique_ptr<MainFrame, FrameCloser>;

FramePtr MakeFrame()
{
    return FramePtr(new MainFrame(nullptr, wxID_ANY, "Quillaro"));
}

// Sits in front of the frame's own handlers and records the button commands
// that reach the frame, without letting them run.
class CommandRecorder : public wxEvtHandler {
public:
    std::vector<int> ids;

    // Returning true ends the event's journey, so a click does not start the button's real action.
    // Other events go to the base class, which passes them along the handler chain, so the frame
    // still works.
    bool ProcessEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_BUTTON) {
            ids.push_back(event.GetId());
            return true;
        }
        return wxEvtHandler::ProcessEvent(event);
    }
};

}  // namespace

TEST(MainFrame, MenusHaveTheirItemsLabelsAndIds)
{
    auto frame = MakeFrame();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(2u, bar->GetMenuCount());
    EXPECT_EQ("&File", bar->GetMenuLabel(0));
    EXPECT_EQ("&Help", bar->GetMenuLabel(1));

    struct Item {
        size_t menu;
        int id;
        const char* label;
        const char* help;
    };
    const Item items[] = {
        {0, ID_MENU_EXIT, "E&xit\tAlt-X", "Quit this program"},
        {1, ID_MENU_HELP, "&Help...\tF1", "Show help."},
        {1, ID_MENU_ABOUT, "&About...\tF2", "Show about dialog"},
    };
    // The counts rule out extra items, separators included, that the lookups by id below would
    // miss.
    EXPECT_EQ(1u, bar->GetMenu(0)->GetMenuItemCount());
    EXPECT_EQ(2u, bar->GetMenu(1)->GetMenuItemCount());
    for (const Item& item : items) {
        wxMenuItem* mi = bar->GetMenu(item.menu)->FindItem(item.id);
        ASSERT_NE(nullptr, mi) << item.label;
        // GetItemLabel returns the full text with the ampersand and the shortcut after the tab, so
        // this covers the shortcut as well.
        EXPECT_EQ(item.label, mi->GetItemLabel());
        EXPECT_EQ(item.help, mi->GetHelp());
        EXPECT_EQ(wxITEM_NORMAL, mi->GetKind());
    }
    // A lookup by id says nothing about order, so the order of the Help menu is checked by
    // position.
    EXPECT_EQ(ID_MENU_HELP, bar->GetMenu(1)->FindItemByPosition(0)->GetId());
    EXPECT_EQ(ID_MENU_ABOUT, bar->GetMenu(1)->FindItemByPosition(1)->GetId());
}

TEST(MainFrame, StripControlsInOrderAndFrameFittedToThem)
{
    auto frame = MakeFrame();
    EXPECT_EQ(wxColour(96, 127, 158), frame->GetBackgroundColour());

    // -1 marks the place of the arrow, a static bitmap and not a button.
    const int buttonIds[] = {ID_CHOOSE_BACKGROUND, ID_CHOOSE_TEMPLATES, ID_CHOOSE_OUTPUT, ID_GO,
                             -1, ID_VIEW_RESULTS};
    std::vector<wxWindow*> controls;
    // A frame's children include the dialogs it owns, which are not part of the strip.
    for (wxWindow* child : frame->GetChildren())
        if (!child->IsTopLevel())
            controls.push_back(child);
    // Has to hold before the loop, which uses the same index for the six entries of buttonIds.
    ASSERT_EQ(6u, controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        if (buttonIds[i] < 0) {
            EXPECT_NE(nullptr, wxDynamicCast(controls[i], wxStaticBitmap));
            EXPECT_EQ(nullptr, dynamic_cast<ImageButton*>(controls[i]));
            continue;
        }
        auto* button = dynamic_cast<ImageButton*>(controls[i]);
        ASSERT_NE(nullptr, button) << "control " << i;
        EXPECT_EQ(buttonIds[i], button->GetId());
        EXPECT_EQ(wxColour(96, 127, 158), button->GetBackgroundColour());
    }

    // root -> row -> four columns; column 4 holds Go, the arrow and View.
    wxSizer* root = frame->GetSizer();
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->GetItemCount());
    wxSizer* row = root->GetItem(size_t(0))->GetSizer();
    ASSERT_NE(nullptr, row);
    ASSERT_EQ(4u, row->GetItemCount());
    const size_t perColumn[] = {1, 1, 1, 3};
    size_t next = 0;
    for (size_t c = 0; c < 4; ++c) {
        wxSizerItem* columnItem = row->GetItem(c);
        // Masking with the two constants and comparing demands that all their bits are set, while
        // other flags are ignored.
        EXPECT_EQ(wxALIGN_CENTER | wxALL, columnItem->GetFlag() & (wxALIGN_CENTER | wxALL));
        EXPECT_EQ(5, columnItem->GetBorder());
        wxSizer* column = columnItem->GetSizer();
        ASSERT_NE(nullptr, column);
        ASSERT_EQ(perColumn[c], column->GetItemCount());
        // The index next runs on across the columns: the first three take controls 0 to 2, and the
        // fourth takes 3, 4 and 5.
        for (size_t k = 0; k < perColumn[c]; ++k, ++next) {
            EXPECT_EQ(controls[next], column->GetItem(k)->GetWindow());
            EXPECT_EQ(5, column->GetItem(k)->GetBorder());
            EXPECT_EQ(0, column->GetItem(k)->GetProportion());
        }
    }

    EXPECT_EQ(root->GetMinSize(), frame->GetClientSize());
    EXPECT_EQ(frame->GetSize(), frame->GetMinSize());
    EXPECT_NE(wxSize(500, 300), frame->GetSize());
}

TEST(CommandStrip, WithoutSetSizerLeavesTheParentAlone)
{
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent", wxDefaultPosition, wxSize(321, 123));
    // Read back from the window, since the window system may not grant exactly 321 x 123.
    const wxSize before = parent->GetSize();
    for (bool fitParent : {false, true}) {
        wxSizer* root = BuildCommandStrip(parent, fitParent, false);
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(nullptr, parent->GetSizer());
        EXPECT_EQ(before, parent->GetSize());
        EXPECT_EQ(1u, root->GetItemCount());
        delete root;  // the caller owns it; the controls stay with the parent
    }
    parent->Destroy();
    wxYield();
}

TEST(MainFrame, ClicksOnStripButtonsReachTheFrameButNotOnTheArrow)
{
    auto frame = MakeFrame();
    CommandRecorder recorder;
    // The frame keeps a plain pointer to the recorder, which is declared later and so dies first.
    // It must be popped before the test ends.
    frame->PushEventHandler(&recorder);
    frame->Show();
    // Simulated clicks land on whatever window is on top at that point of the screen.
    frame->Raise();
    std::vector<wxWindow*> strip;
    for (wxWindow* child : frame->GetChildren())
        if (!child->IsTopLevel())
            strip.push_back(child);
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(strip.begin(), strip.end(),
                           [](wxWindow* w) { return w->IsShownOnScreen(); });
    })) << "the strip never came on the screen";

    // Clicks arrive in order: each button's command is awaited, and a last
    // click on the first button shows that the clicks on arrows before it
    // sent nothing.
    std::vector<int> clicked;
    wxUIActionSimulator sim;
    const auto click = [&](wxWindow* child) {
        const wxRect r = child->GetScreenRect();
        sim.MouseMove(r.GetX() + r.GetWidth() / 2, r.GetY() + r.GetHeight() / 2);
        sim.MouseClick();
        // The arrow's id lies below the first command id, so it is clicked but no command is
        // awaited.
        if (child->GetId() < ID_CHOOSE_BACKGROUND)
            return;
        clicked.push_back(child->GetId());
        EXPECT_TRUE(WaitFor([&] { return recorder.ids.size() >= clicked.size(); }))
            << "no command from button " << child->GetId();
    };
    for (wxWindow* child : strip)
        click(child);
    // Taken before the extra click: five buttons here, then six ids in both lists.
    const size_t buttons = clicked.size();
    ASSERT_NE(0u, buttons);
    click(frame->FindWindow(clicked.front()));
    frame->PopEventHandler();
    EXPECT_EQ(clicked, recorder.ids);
    EXPECT_EQ(5u, buttons);
}

namespace {
class ExpectAboutBox : public wxExpectModalBase<wxMessageDialog> {
public:
    wxString* message;
    wxString* caption;
    long* style;
    ExpectAboutBox(wxString* m, wxString* c, long* s) : message(m), caption(c), style(s) {}

protected:
    // The method is const, so the results go out through the pointers, whose targets must outlive
    // the call. Returning wxID_OK stands for pressing OK.
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        *message = dlg->GetMessage();
        *caption = dlg->GetTitle();
        *style = dlg->GetMessageDialogStyle();
        return wxID_OK;
    }
};
}  // namespace

TEST(MainFrame, AboutShowsOneInformationBox)
{
    auto frame = MakeFrame();
    wxString message, caption;
    long style = 0;
    wxCommandEvent about(wxEVT_MENU, ID_MENU_ABOUT);
    wxTEST_DIALOG(frame->ProcessWindowEvent(about), ExpectAboutBox(&message, &caption, &style));
    EXPECT_EQ("About Quillaro", caption);
    EXPECT_EQ("Quillaro, by the Quillaro developers.\n", message);
    EXPECT_TRUE(style & wxOK);
    EXPECT_TRUE(style & wxICON_INFORMATION);
    EXPECT_FALSE(style & (wxCANCEL | wxYES_NO));
}

TEST(MainFrame, HelpItemDoesNothing)
{
    auto frame = MakeFrame();
    wxCommandEvent help(wxEVT_MENU, ID_MENU_HELP);
    EXPECT_FALSE(frame->ProcessWindowEvent(help));  // nothing handles it
}

namespace {
// Runs the application's main loop until it is ended, with a safety timer
// so that a broken exit path fails instead of hanging.
bool MainLoopEndsAfter(std::function<void()> action)
{
    bool timedOut = false;
    wxTimer safety;
    safety.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        timedOut = true;
        wxTheApp->ExitMainLoop();
    });
    safety.StartOnce(5000);
    // Queued and not called at once, because ending the main loop has an effect only while the
    // loop is running.
    wxTheApp->CallAfter(action);
    wxTheApp->MainLoop();
    // The flag is set only by the timer, so true means that the loop ended without its help.
    return !timedOut;
}
}  // namespace

TEST(MainFrame, ExitAndCloseEndTheMainLoopAndKeepTheFrame)
{
    auto frame = MakeFrame();
    frame->Show();
    EXPECT_TRUE(MainLoopEndsAfter([&] {
        wxCommandEvent exit(wxEVT_MENU, ID_MENU_EXIT);
        frame->ProcessWindowEvent(exit);
    }));
    // The same frame is used again, so the exit command must have left it usable.
    EXPECT_TRUE(MainLoopEndsAfter([&] { frame->Close(); }));
    // The close was neither vetoed nor turned into a destruction; the window
    // left the screen at once, before the toolkit's cleanup.
    EXPECT_FALSE(frame->IsBeingDeleted());
    EXPECT_FALSE(frame->IsShown());
}
