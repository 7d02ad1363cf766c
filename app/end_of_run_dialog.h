#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;

// The warning at the end of a run, captioned "Quillaro", with an OK button.
// However long the report, the dialog fits the screen it is shown on: a long
// message scrolls, and the details (every list whole, when the message names
// only the first entries) are in a scrollable read-only box below it.
class EndOfRunDialog : public wxDialog {
public:
    // No details box when `details` is empty.
    EndOfRunDialog(wxWindow* parent, const wxString& message, const wxString& details);

    const wxString& GetMessage() const { return message; }
    // The text of the details box; empty when there is none.
    wxString GetDetails() const;
    wxTextCtrl* GetDetailsBox() const { return detailsBox; }

private:
    wxString message;
    wxTextCtrl* detailsBox;
};
