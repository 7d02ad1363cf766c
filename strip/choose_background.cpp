#include <wx/filedlg.h>
#include <wx/filename.h>

#include "app/main_frame.h"
#include "strip/background_picture.h"

void MainFrame::OnChooseBackground(wxCommandEvent&)
{
    // Style 0: a plain Open dialog that leaves the working directory alone,
    // which "Resources" and "Templates" are found from.
    wxFileDialog fDlg(this, "Choose Background Image file", "", "", "*.*", 0,
                      wxDefaultPosition);
    // Only a confirmed choice loads: Cancel keeps the picture chosen before.
    if (fDlg.ShowModal() != wxID_OK)
        return;
    // A path typed into the chooser shows only in GetPath(); a dialog answered
    // without ever being shown has only its folder and file name.
    wxString filePath = fDlg.GetPath();
    if (filePath.empty())
        filePath = wxFileName(fDlg.GetDirectory(), fDlg.GetFilename()).GetFullPath();
    backgroundPicture->Load(filePath);
}
