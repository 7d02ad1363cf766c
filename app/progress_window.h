#pragma once

#include <wx/progdlg.h>

#include "batch/batch_run.h"

// The batch run's progress dialog: "Processing Please Wait" with a Cancel
// button. It advances as templates are begun; Cancel stops any further
// template from being begun, the last one included. The step to the last
// template hides the dialog; while the last templates finish, the window
// repaints but user input waits until the run is over.
class ProgressWindow : public BatchProgress {
public:
    ProgressWindow(wxWindow* parent, int count);

    bool Step(std::size_t index, int step, int count) override;
    bool Wait() override;

private:
    wxProgressDialog pDlg;
    int shown = 0;  // the step the gauge shows
    int count;
};
