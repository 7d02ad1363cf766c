#include <wx/msgdlg.h>

#include "app/main_frame.h"
#include "compose/batch_run.h"
#include "compose/results_folder.h"
#include "compose/ui/progress_window.h"
#include "strip/background_picture.h"
#include "templates/template_dialog.h"

namespace {
wxArrayString TickedTemplates(const TemplateDialog* dialog)
{
    wxArrayString ticked;
    if (!dialog)
        return ticked;
    const wxArrayInt& flags = dialog->GetCheckedFlags();
    const wxArrayString& paths = dialog->GetTemplatePaths();
    for (int i = 0; i < dialog->GetTemplateCount(); ++i)
        if (flags[i] != 0)
            ticked.push_back(paths[i]);
    return ticked;
}
}  // namespace

void MainFrame::OnGo(wxCommandEvent&)
{
    if (!backgroundPicture->IsOk()) {
        wxMessageBox("Please choose a background image.", "Quillaro", wxOK, this);
        return;
    }
    // Without it every template would be composed and nothing written.
    if (!IsResultsFolder(resultsFolder)) {
        wxMessageBox("Please choose a results folder.", "Quillaro", wxOK, this);
        return;
    }
    const wxArrayString ticked = TickedTemplates(templateDialog);
    const wxArrayString all = templateDialog ? templateDialog->GetTemplatePaths() : wxArrayString();
    BatchReport report;
    {
        ProgressWindow progress(this, static_cast<int>(ticked.size()));
        report = RunBatch(*backgroundPicture, ticked, all, resultsFolder, progress);
    }
    if (!report.failures.empty())
        wxMessageBox(DescribeFailures(report.failures), "Quillaro", wxOK | wxICON_WARNING, this);
}
