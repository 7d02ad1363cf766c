#pragma once

#include <wx/log.h>
#include <wx/string.h>

// What the toolkit logs on a worker (a failed check inside a decoder, say)
// belongs to the template in hand: it is collected here and handed back with
// its outcome instead of being shown from the worker.
class TemplateLog : public wxLog {
public:
    // Sends what the toolkit logs on this thread to a TemplateLog while it
    // lives. The main thread has no target of its own: the program's is lent
    // for the time.
    class Active {
    public:
        explicit Active(TemplateLog& log);
        ~Active();
        Active(const Active&) = delete;
        Active& operator=(const Active&) = delete;

    private:
        const bool onMain;
        wxLog* previous = nullptr;
    };

    // What was logged since the last call, "; " between the messages.
    wxString Take();

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
    wxString collected;
};
