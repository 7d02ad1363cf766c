#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <functional>

#include "app/main_frame.h"
#include "common/command_ids.h"
#include "strip/background_picture.h"
#include "support/file_chooser_answer.h"
#include "support/image_assert.h"
#include "support/log_capture.h"
#include "support/modal_hook.h"

namespace {

// Cancels the background chooser without showing it.
class CancelBackgroundChooser : public wxExpectModalBase<wxFileDialog> {
public:
    explicit CancelBackgroundChooser(std::function<void(wxFileDialog&)> seen) : seen(seen) {}

protected:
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
        folder = wxFileName::CreateTempFileName("quillaro-bg");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxMkdir(folder));
        // PNG content under a name that says BMP: the content decides.
        photo.Create(5, 4, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                photo.SetRGB(x, y, 40 * x, 60 * y, 200);
        photoPath = wxFileName(folder, "photo.bmp").GetFullPath();
        ASSERT_TRUE(photo.SaveFile(photoPath, wxBITMAP_TYPE_PNG));
        frame = new MainFrame(nullptr, wxID_ANY, "Quillaro");
        workingDirectory = wxGetCwd();
    }

    void TearDown() override
    {
        frame->Destroy();
        wxYield();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Presses the background button and answers the chooser with `path`
    // ("" cancels), after `beforeOk`.
    void Choose(const wxString& path, std::function<void()> beforeOk = nullptr)
    {
        wxCommandEvent press(wxEVT_BUTTON, ID_CHOOSE_BACKGROUND);
        press.SetEventObject(frame);
        const auto seen = [this](wxFileDialog& dlg) {
            title = dlg.GetMessage();
            wildcard = dlg.GetWildcard();
            style = dlg.GetWindowStyle();
        };
        if (path.empty()) {
            wxTEST_DIALOG(frame->ProcessWindowEvent(press), CancelBackgroundChooser(seen));
        } else {
            AnswerFileChooser answer(path, seen, beforeOk);
            frame->ProcessWindowEvent(press);
        }
        EXPECT_EQ("Choose Background Image file", title);
        EXPECT_EQ("*.*", wildcard);
        EXPECT_FALSE(style & wxFD_CHANGE_DIR);
        EXPECT_FALSE(style & wxFD_FILE_MUST_EXIST);
        EXPECT_EQ(workingDirectory, wxGetCwd());
    }

    const BackgroundPicture& Picture() const { return *frame->GetBackgroundPicture(); }

    wxString folder, photoPath, workingDirectory;
    wxImage photo;
    MainFrame* frame = nullptr;
    wxString title, wildcard;
    long style = -1;
};

TEST_F(ChooseBackground, ConfirmedPictureLoadsByItsContent)
{
    LogCapture log;
    Choose(photoPath);
    EXPECT_TRUE(ImagesEqual(photo, Picture()));
    EXPECT_EQ("", log.text);
}

TEST_F(ChooseBackground, ConfirmedMissingFileEmptiesThePicture)
{
    Choose(photoPath);
    ASSERT_TRUE(Picture().IsOk());
    // Chosen, then gone before it is read.
    const wxString gone = wxFileName(folder, "gone.png").GetFullPath();
    ASSERT_TRUE(photo.SaveFile(gone, wxBITMAP_TYPE_PNG));
    LogCapture log;
    Choose(gone, [&gone] { wxRemoveFile(gone); });
    EXPECT_FALSE(Picture().IsOk());
    EXPECT_NE(wxNOT_FOUND, log.text.Find("gone.png")) << log.text;
}

TEST_F(ChooseBackground, HostileFileIsRefusedWithItsReason)
{
    Choose(photoPath);
    LogCapture log;
    Choose(QUILLARO_HOSTILE_DIR "/bmp_rle8_run_past_row.bmp");
    EXPECT_FALSE(Picture().IsOk());
    EXPECT_NE(wxNOT_FOUND, log.text.Find("Cannot load the background picture")) << log.text;
    EXPECT_NE(wxNOT_FOUND, log.text.Find("its run-length data writes outside the image"))
        << log.text;
}

TEST_F(ChooseBackground, CancelKeepsThePictureAndSaysNothing)
{
    LogCapture log;
    Choose("");
    EXPECT_FALSE(Picture().IsOk());
    Choose(photoPath);
    Choose("");
    EXPECT_TRUE(ImagesEqual(photo, Picture()));
    EXPECT_EQ("", log.text);
}

}  // namespace
