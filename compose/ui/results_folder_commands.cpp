#include <wx/utils.h>

#include "app/main_frame.h"
#include "compose/results_folder.h"
#include "compose/ui/folder_chooser.h"

void MainFrame::OnChooseOutput(wxCommandEvent&)
{
    // Cancel keeps the folder chosen before.
    wxString folder;
    if (ChooseFolder(this, folder))
        resultsFolder = folder;
}

void MainFrame::OnViewResults(wxCommandEvent&)
{
    if (!IsResultsFolder(resultsFolder))
        return;
    // An argument vector, not a command line: no shell or word splitting can
    // cut up or interpret a folder named "a b" or "$(x)".
    const wxCharBuffer folder = resultsFolder.fn_str();
    const char* const argv[] = {"xdg-open", folder.data(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
}
