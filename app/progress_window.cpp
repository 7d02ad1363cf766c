#include "app/progress_window.h"

#include <wx/evtloop.h>

ProgressWindow::ProgressWindow(wxWindow* parent, int count)
    : pDlg("Quillaro", "Processing Please Wait", count, parent,
           wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_SMOOTH),
      count(count)
{
}

bool ProgressWindow::Step(std::size_t, int step, int)
{
    // Reaching the maximum hides the dialog without taking in pending events,
    // so a Cancel pressed just before is taken in first.
    if (step == count && !pDlg.Update(shown))
        return false;
    if (!pDlg.Update(step))
        return false;
    shown = step;
    return true;
}

bool ProgressWindow::Wait()
{
    if (shown < count)
        return pDlg.Update(shown);  // takes in events, Cancel among them
    // The dialog is gone: repaint, and keep clicks for when the run is over.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
    return true;
}
