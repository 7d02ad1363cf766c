/*
 * Presses the background button of a real MainFrame, answers or cancels the file chooser, and
 * judges the outcome by what Go does next. SetUp makes a 5 x 4 picture and a template filled with
 * key colour, chooses the output folder and ticks that template, so a successful Go writes the
 * chosen picture to out/key.png. The tests call Choose and then one of the two ExpectGo helpers.
 * These helpers use relative paths, so the current directory has to stay where SetUp left it.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <functional>

#include "app/main_frame.h"
#include "common/command_ids.h"
#include "support/file_chooser_answer.h"
#include "support/folder_chooser_answer.h"
#include "support/image_assert.h"
#include "support/log_capture.h"
#include "support/modal_hook.h"
#include "support/strip_pictures.h"
#include "support/temp_working_dir.h"
#include "support/template_dialog_of.h"
#include "support/user_clicks.h"

namespace {

// Cancels the background chooser without showing it.
class CancelBackgroundChooser : public wxExpectModalBase<wxFileDialog> {
public:
    explicit CancelBackgroundChooser(std::function<void(wxFileDialog&)> seen) : seen(seen) {}

protected:
    // Runs in place of the modal loop. The settings are copied out through the callback, since the
    // test holds no pointer to the chooser.
    int OnInvoked(wxFileDialog* dlg) const override
    {
        seen(*dlg);
        return wxID_CANCEL;
    }

private:
    std::function<void(wxFileDialog&)> seen;
};

class ChooseBackground : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.IsOk());
        folder = work.GetPath();
        MakeStripPictures();
        // PNG content under a name that says BMP: the content decides.
        photo.Create(5, 4, false);
        // Gives each pixel its own colour, from (0, 0, 200) at the top left to (160, 180, 200) at
        // x = 4, y = 3, so a shifted or flipped result cannot compare equal.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                photo.SetRGB(x, y, 40 * x, 60 * y, 200);
        photoPath = wxFileName(folder, "photo.bmp").GetFullPath();
        ASSERT_TRUE(photo.SaveFile(photoPath, wxBITMAP_TYPE_PNG));
        // Key colour all over: Go's result is the picture itself.
        ASSERT_TRUE(wxFileName::Mkdir("Templates") && wxFileName::Mkdir("out"));
        wxImage key(5, 4, false);
        key.SetRGB(wxRect(0, 0, 5, 4), 255, 0, 0);
        ASSERT_TRUE(key.SaveFile("Templates/key.png", wxBITMAP_TYPE_PNG));
        {
            wxLogNull quiet;  // no icon
            frame = new MainFrame(nullptr, wxID_ANY, "Quillaro");
        }
        // Must be in place before the press, because the chooser opens and closes within it.
        AnswerFolderChooser answer(folder + "/out");
        Press(ID_CHOOSE_OUTPUT);
        ASSERT_TRUE(answer.Answered());
        TemplateDialog* dialog = TemplateDialogOf(frame);
        dialog->RefreshTemplateList();
        auto* box = wxDynamicCast(dialog->FindWindow(ID_FIRST_TEMPLATE), wxCheckBox);
        ASSERT_NE(box, nullptr);
        Tick(box);
        workingDirectory = wxGetCwd();
    }

    void TearDown() override
    {
        // Destroy only schedules a top-level window for deletion; the yield lets it happen before
        // the next test.
        frame->Destroy();
        wxYield();
    }

    void Press(int id) { PressButton(frame, id); }

    // Presses the background button and answers the chooser with `path`
    // ("" cancels), after `beforeOk`.
    void Choose(const wxString& path, std::function<void()> beforeOk = nullptr)
    {
        const auto seen = [this](wxFileDialog& dlg) {
            title = dlg.GetMessage();
            wildcard = dlg.GetWildcard();
            style = dlg.GetWindowStyle();
        };
        if (path.empty()) {
            wxTEST_DIALOG(Press(ID_CHOOSE_BACKGROUND), CancelBackgroundChooser(seen));
        } else {
            AnswerFileChooser answer(path, seen, beforeOk);
            Press(ID_CHOOSE_BACKGROUND);
            EXPECT_TRUE(answer.Answered()) << path;
        }
        EXPECT_EQ("Choose Background Image file", title);
        EXPECT_EQ("*.*", wildcard);
        EXPECT_FALSE(style & wxFD_CHANGE_DIR);
        // Without this flag the chooser can hand back a file that is no longer there, which the
        // missing file test relies on.
        EXPECT_FALSE(style & wxFD_FILE_MUST_EXIST);
        EXPECT_EQ(workingDirectory, wxGetCwd());
    }

    // Go puts the picture into the template, or asks for one.
    void ExpectGoUses(const wxImage& picture)
    {
        // The hook is given no dialog to expect, so a message box from Go counts as a failure.
        GTestModalHook noDialog(__FILE__, __LINE__, "ExpectGoUses");
        Press(ID_GO);
        noDialog.CheckUnmetExpectations();
        wxLogNull quiet;
        EXPECT_TRUE(ImagesEqual(picture, wxImage("out/key.png", wxBITMAP_TYPE_PNG)));
        // Removed so that a later check cannot mistake this result for a new one.
        wxRemoveFile("out/key.png");
    }
    void ExpectGoAsksForAPicture()
    {
        wxString message, caption;
        wxTEST_DIALOG(Press(ID_GO), ExpectMessage(&message, &caption));
        EXPECT_EQ("Please choose a background image.", message);
        EXPECT_FALSE(wxFileExists("out/key.png"));
    }

    TempWorkingDir work;
    wxString folder, photoPath, workingDirectory;
    wxImage photo;
    MainFrame* frame = nullptr;
    wxString title, wildcard;
    // -1 has all bits set, so the flag checks in Choose fail if no chooser has stored its style.
    long style = -1;
};

TEST_F(ChooseBackground, ConfirmedPictureLoadsByItsContent)
{
    LogCapture log;
    Choose(photoPath);
    EXPECT_EQ("", log.text);
    ExpectGoUses(photo);
}

TEST_F(ChooseBackground, ConfirmedMissingFileEmptiesThePicture)
{
    // A good picture is loaded first, so Go asking for one afterwards shows that the failed choice
    // dropped it.
    Choose(photoPath);
    // Chosen, then gone before it is read.
    const wxString gone = wxFileName(folder, "gone.png").GetFullPath();
    ASSERT_TRUE(photo.SaveFile(gone, wxBITMAP_TYPE_PNG));
    LogCapture log;
    Choose(gone, [&gone] { wxRemoveFile(gone); });
    EXPECT_NE(wxNOT_FOUND, log.text.Find("gone.png")) << log.text;
    ExpectGoAsksForAPicture();
}

TEST_F(ChooseBackground, HostileFileIsRefusedWithItsReason)
{
    Choose(photoPath);
    LogCapture log;
    Choose(QUILLARO_HOSTILE_DIR "/bmp_rle8_run_past_row.bmp");
    EXPECT_NE(wxNOT_FOUND, log.text.Find("Cannot load the background picture")) << log.text;
    EXPECT_NE(wxNOT_FOUND, log.text.Find("its run-length data writes outside the image"))
        << log.text;
    ExpectGoAsksForAPicture();
}

TEST_F(ChooseBackground, CancelKeepsThePictureAndSaysNothing)
{
    LogCapture log;
    Choose("");
    // Cancel is tried in both states: with no picture chosen yet Go asks for one, and with the
    // photo loaded Go still uses it.
    ExpectGoAsksForAPicture();
    Choose(photoPath);
    Choose("");
    EXPECT_EQ("", log.text);
    ExpectGoUses(photo);
}

}  // namespace
