#include "app/main_frame.h"
#include "templates/template_dialog.h"

// Every opening shows the folder as it is now, nothing ticked. The dialog
// keeps its ticks however it is closed; Go reads them later.
void MainFrame::OnChooseTemplates(wxCommandEvent&)
{
    if (!templateDialog)
        return;
    templateDialog->RefreshTemplateList();
    templateDialog->ShowModal();
}
