/*
 * Collects wxWidgets errors and warnings logged on a thread while its Active lives, joined into
 * one text that Take hands over and empties.
 */
#include "batch/template_log.h"

#include <wx/thread.h>

TemplateLog::Active::Active(TemplateLog& log) : onMain(wxThread::IsMain())
{
    if (onMain)
        previous = wxLog::SetActiveTarget(&log);
    else
        wxLog::SetThreadActiveTarget(&log);
}

TemplateLog::Active::~Active()
{
    // Must run on the constructing thread: thread targets are per thread.
    if (onMain)
        wxLog::SetActiveTarget(previous);
    else
        wxLog::SetThreadActiveTarget(nullptr);
}

wxString TemplateLog::Take()
{
    wxString text;
    text.swap(collected);
    return text;
}

void TemplateLog::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    // Graver levels have lower numbers.
    if (level > wxLOG_Warning)
        return;
    if (!collected.empty())
        collected += "; ";
    collected += msg;
}
