#pragma once

#include <wx/scrolwin.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

class wxCheckBox;
class wxFlexGridSizer;

// The scrolled checklist of the template window: one column of checkboxes.
// Their clicks pass on to the parent window; the canvas handles none.
//
// Only the boxes in view, and a page of them above and below, are shown; the
// others are hidden and keep their place in the column. GTK restyles every
// shown box whose tick changes, and a ticked box costs it milliseconds (its
// check mark is drawn from a picture file), so Check All on thousands of
// shown boxes froze the window for seconds.
class CanScrollPanel : public wxScrolledWindow {
public:
    // Only for creation by class name: makes no window and no sizer, so
    // AddCheckBox must not be called on it.
    CanScrollPanel();
    CanScrollPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Appends an unticked checkbox at the bottom of the column. It shows once
    // LayOutColumn has run.
    void AddCheckBox(wxString label, int id);
    // Lays the column out after the boxes were added and shows those in view.
    void LayOutColumn();
    // Destroys every checkbox.
    void RemoveCheckBoxes();

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

    void OnPaint(wxPaintEvent& event);

private:
    void ShowBoxesInView();

    wxFlexGridSizer* checkBoxSizer;
    std::vector<wxCheckBox*> boxes;  // in column order
    // boxes[shownBegin, shownEnd) are shown, the others hidden.
    std::size_t shownBegin = 0;
    std::size_t shownEnd = 0;

    wxDECLARE_DYNAMIC_CLASS(CanScrollPanel);
    wxDECLARE_EVENT_TABLE();
};
