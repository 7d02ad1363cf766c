#pragma once

#include <wx/scrolwin.h>
#include <wx/string.h>

class wxFlexGridSizer;

// The scrolled checklist of the template window: one column of checkboxes.
// Their clicks pass on to the parent window; the canvas handles none.
class CanScrollPanel : public wxScrolledWindow {
public:
    // Only for creation by class name: makes no window and no sizer, so
    // AddCheckBox must not be called on it.
    CanScrollPanel();
    CanScrollPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Appends an unticked checkbox at the bottom of the column.
    void AddCheckBox(wxString label, int id);

    void OnPaint(wxPaintEvent& event);

private:
    wxFlexGridSizer* checkBoxSizer;

    wxDECLARE_DYNAMIC_CLASS(CanScrollPanel);
    wxDECLARE_EVENT_TABLE();
};
