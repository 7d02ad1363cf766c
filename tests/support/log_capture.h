#pragma once
// Collects what is logged while it lives, instead of showing or printing it.
#include <wx/arrstr.h>
#include <wx/log.h>

class LogCapture : public wxLog {
public:
    LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }

    wxString text;         // every message, one a line
    wxArrayString errors;  // the error-level ones

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        text += msg + "\n";
        if (level == wxLOG_Error)
            errors.push_back(msg);
    }

private:
    wxLog* previous;
};
