#pragma once
// Include this instead of <wx/testing.h>: an unmet dialog expectation then fails
// the test instead of leaving a real dialog waiting for a user.
#include <gtest/gtest.h>

#include <stdexcept>

class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>
#include <wx/richmsgdlg.h>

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

// Answers a message box, plain (wxMessageBox) or with details (the end of a
// run), with OK and remembers what it said.
class ExpectMessage : public wxExpectModalBase<wxMessageDialogBase> {
public:
    ExpectMessage(wxString* message, wxString* caption, wxString* details = nullptr)
        : message(message), caption(caption), details(details)
    {
    }

protected:
    int OnInvoked(wxMessageDialogBase* dlg) const override
    {
        *message = dlg->GetMessage();
        *caption = dlg->GetTitle();
        if (details) {
            auto* rich = dynamic_cast<wxRichMessageDialog*>(dlg);
            *details = rich ? rich->GetDetailedText() : wxString();
        }
        return wxID_OK;
    }

private:
    wxString* message;
    wxString* caption;
    wxString* details;
};
