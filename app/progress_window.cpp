#include "app/progress_window.h"

void (*ProgressWindow::stepHookForTests)(wxProgressDialog&, int) = nullptr;

ProgressWindow::ProgressWindow(wxWindow* parent, int count)
    : pDlg("Quillaro", "Processing Please Wait", count, parent,
           wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_SMOOTH)
{
}

bool ProgressWindow::Step(int step, int count)
{
    // Reaching the maximum hides the dialog; a Cancel that arrives with it
    // comes too late to stop the last template.
    if (!pDlg.Update(step) && step < count)
        return false;
    if (stepHookForTests)
        stepHookForTests(pDlg, step);
    return true;
}
