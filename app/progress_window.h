#pragma once

#include <wx/progdlg.h>

#include "compose/batch_run.h"

// The batch run's progress dialog: "Processing Please Wait" with a Cancel
// button, which takes effect at the next step. The step to the last template
// hides the dialog and cannot be cancelled any more.
class ProgressWindow : public BatchProgress {
public:
    ProgressWindow(wxWindow* parent, int count);

    bool Step(int step, int count) override;

    // Tests: called after each step that goes on, before its template is
    // processed, so that a test can press Cancel at a chosen template.
    static void (*stepHookForTests)(wxProgressDialog& dialog, int step);

private:
    wxProgressDialog pDlg;
};
