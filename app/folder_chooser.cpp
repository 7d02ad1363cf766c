#include "app/folder_chooser.h"

#include <wx/dirdlg.h>

bool ChooseFolder(wxWindow* parent, wxString& folder)
{
    auto* dlg = new wxDirDialog(parent, "Choose a directory to put results", "",
                                wxDD_NEW_DIR_BUTTON);
    const bool chosen = dlg->ShowModal() == wxID_OK;
    if (chosen)
        folder = dlg->GetPath();
    dlg->Destroy();
    return chosen;
}
