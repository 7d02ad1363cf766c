#pragma once
// Answers the file chooser the program opens with a file, as a user does. On
// GTK a chooser answered without being shown reports no path (GetPath() asks
// the GTK widget, which has selected nothing), so it is shown for real under
// Xvfb and confirmed once GTK has selected the file.
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <functional>

// While it lives, the next file chooser is shown and confirmed with `path`,
// after `beforeOk` has run (to take the file away, say). `seen` receives the
// chooser itself, still open, for checks of how it was set up. Any other
// dialog, or a chooser that never selects the file, is cancelled.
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
    }

    // True once a chooser was confirmed holding the path.
    bool Answered() const { return answered; }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (chooser)  // GTK's ShowModal comes here twice for one chooser
            return dialog == chooser ? wxID_NONE : wxID_CANCEL;
        chooser = wxDynamicCast(dialog, wxFileDialog);
        if (!chooser)
            return wxID_CANCEL;
        if (seen)
            seen(*chooser);
        Start(20);
        return wxID_NONE;  // shown
    }
    void Exit(wxDialog*) override {}

private:
    void Notify() override
    {
        // Selected once GTK has read the folder; asked again now and then, as
        // GTK may drop a selection asked for while it was still mapping.
        if (waited++ % 25 == 0)
            chooser->SetPath(path);
        const bool selected = chooser->GetPath() == path;
        if (!selected && waited < 500)
            return;
        Stop();
        if (!selected) {
            chooser->EndModal(wxID_CANCEL);
            return;
        }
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
