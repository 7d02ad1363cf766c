#include "cli/prefixed_message_output.h"

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/tokenzr.h>

#include "cli/console_report.h"

void PrefixedMessageOutput::Output(const wxString& text)
{
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        if (!line.empty())
            ReportError(line);
}
