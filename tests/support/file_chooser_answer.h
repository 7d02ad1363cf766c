#pragma once
// Answers the file chooser the program opens with a file, as a user does. On
// GTK a chooser answered without being shown reports no path (GetPath() asks
// the GTK widget, which has selected nothing), so it is shown for real under
// Xvfb and confirmed once GTK has selected the file.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <functional>

// While it lives, the next file chooser is shown and confirmed with `path`,
// after `beforeOk` has run (to take the file away, say). `seen` receives the
// chooser itself, still open, for checks of how it was set up.
class AnswerFileChooser : public wxModalDialogHook, private wxTimer {
public:
    explicit AnswerFileChooser(const wxString& path,
                               std::function<void(wxFileDialog&)> seen = nullptr,
                               std::function<void()> beforeOk = nullptr)
        : path(path), seen(std::move(seen)), beforeOk(std::move(beforeOk))
    {
        Register();
    }
    ~AnswerFileChooser() override
    {
        Stop();
        Unregister();
        EXPECT_TRUE(answered) << "no file chooser was opened";
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        chooser = wxDynamicCast(dialog, wxFileDialog);
        if (!chooser || answered) {
            ADD_FAILURE() << "an unexpected dialog: " << dialog->GetTitle();
            return wxID_CANCEL;
        }
        if (seen)
            seen(*chooser);
        waited = 0;
        Start(20);
        return wxID_NONE;  // shown
    }
    void Exit(wxDialog*) override {}

private:
    void Notify() override
    {
        if (waited++ == 0)
            chooser->SetPath(path);  // selected once the folder is read
        if (chooser->GetPath() != path && waited < 500)
            return;
        Stop();
        EXPECT_EQ(path, chooser->GetPath()) << "GTK did not select the file";
        if (beforeOk)
            beforeOk();
        answered = true;
        chooser->EndModal(wxID_OK);
    }

    wxString path;
    std::function<void(wxFileDialog&)> seen;
    std::function<void()> beforeOk;
    wxFileDialog* chooser = nullptr;
    int waited = 0;
    bool answered = false;
};
