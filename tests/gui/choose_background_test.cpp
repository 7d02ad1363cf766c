#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <memory>

#include "app/main_frame.h"
#include "common/command_ids.h"
#include "strip/background_picture.h"
#include "support/image_assert.h"
#include "support/log_capture.h"
#include "support/modal_hook.h"

namespace {

// Answers the background chooser: with a path it confirms that file, with
// none it cancels. Records how the dialog was set up.
class ExpectBackgroundChooser : public wxExpectModalBase<wxFileDialog> {
public:
    ExpectBackgroundChooser(const wxString& path, wxString* title, wxString* wildcard, long* style)
        : path(path), title(title), wildcard(wildcard), style(style)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        *title = dlg->GetMessage();
        *wildcard = dlg->GetWildcard();
        *style = dlg->GetWindowStyle();
        if (path.empty())
            return wxID_CANCEL;
        dlg->SetPath(path);
        return wxID_OK;
    }

private:
    wxString path;
    wxString* title;
    wxString* wildcard;
    long* style;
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
    // ("" cancels).
    void Choose(const wxString& path)
    {
        wxCommandEvent press(wxEVT_BUTTON, ID_CHOOSE_BACKGROUND);
        press.SetEventObject(frame);
        wxTEST_DIALOG(frame->ProcessWindowEvent(press),
                      ExpectBackgroundChooser(path, &title, &wildcard, &style));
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
    LogCapture log;
    Choose(wxFileName(folder, "gone.png").GetFullPath());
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
