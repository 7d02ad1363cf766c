#pragma once
// Include this instead of <wx/testing.h>: an unmet dialog expectation then fails
// the test instead of leaving a real dialog waiting for a user.
#include <gtest/gtest.h>

#include <stdexcept>

class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>
#include <wx/msgdlg.h>

#include "app/end_of_run_dialog.h"

class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func)
    {
    }

protected:
    void ReportFailure(const wxString& msg) override
    {
        ADD_FAILURE() << msg.utf8_string();
        throw std::runtime_error("modal expectation failed");
    }
};

// Answers a message box (wxMessageBox) or the message at the end of a run,
// with its details, with OK and remembers what it said.
class ExpectMessage : public wxExpectModalBase<wxDialog, ExpectMessage> {
public:
    ExpectMessage(wxString* message, wxString* caption, wxString* details = nullptr)
        : message(message), caption(caption), details(details)
    {
    }

protected:
    int OnInvoked(wxDialog* dlg) const override
    {
        *caption = dlg->GetTitle();
        wxString shownDetails;
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dlg)) {
            *message = box->GetMessage();
        } else if (auto* endOfRun = dynamic_cast<EndOfRunDialog*>(dlg)) {
            *message = endOfRun->GetMessage();
            shownDetails = endOfRun->GetDetails();
        } else {
            ADD_FAILURE() << "not a message: " << dlg->GetClassInfo()->GetClassName();
        }
        if (details)
            *details = shownDetails;
        return wxID_OK;
    }

private:
    wxString* message;
    wxString* caption;
    wxString* details;
};
