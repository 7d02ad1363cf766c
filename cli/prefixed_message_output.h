#pragma once

#include <wx/msgout.h>

// Where the toolkit writes what it tells the user outside the log (the option
// parser's complaints): each line goes out through ReportError, so it carries
// the program's name and shows no control character raw.
class PrefixedMessageOutput : public wxMessageOutput {
public:
    void Output(const wxString& text) override;
};
