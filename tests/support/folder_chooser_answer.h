#pragma once
// While it lives, the next folder chooser is confirmed with `folder` without
// being shown. wxDirDialog on GTK keeps the accepted folder in its base
// class's path, where the answer is put as an accepted choice is.
#include <wx/dirdlg.h>
#include <wx/modalhook.h>

class AnswerFolderChooser : public wxModalDialogHook {
public:
    explicit AnswerFolderChooser(const wxString& folder) : folder(folder) { Register(); }
    ~AnswerFolderChooser() override { Unregister(); }

    bool Answered() const { return answered; }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* chooser = wxDynamicCast(dialog, wxDirDialog);
        if (!chooser || answered)
            return wxID_NONE;
        chooser->wxDirDialogBase::SetPath(folder);
        answered = true;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    wxString folder;
    bool answered = false;
};
