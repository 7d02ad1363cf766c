#pragma once

#include <wx/scrolwin.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

class wxCheckBox;

// The scrolled checklist of the template window: one column of checkboxes.
// Their clicks pass on to the parent window; the canvas handles none.
//
// Every entry has its place in the column, its label, id and tick, but only
// the entries in view, and a few rows around them, have a checkbox window:
// as the column scrolls, boxes that leave the view are given to the entries
// that come in. GTK keeps a parent's children in lists that it walks for each
// child added, shown, moved or destroyed, so ten thousand child windows cost
// seconds to make, lay out, scroll and destroy.
class CanScrollPanel : public wxScrolledWindow {
public:
    static constexpr int npos = -1;

    // Only for creation by class name: makes no window, so AddCheckBox must
    // not be called on it.
    CanScrollPanel();
    CanScrollPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Appends an unticked entry at the bottom of the column. It shows once
    // LayOutColumn has run.
    void AddCheckBox(wxString label, int id);
    // Sizes the scrollable area to the column and gives boxes to the entries
    // in view.
    void LayOutColumn();
    // Removes every entry and its box.
    void RemoveCheckBoxes();

    int GetEntryCount() const { return int(entries.size()); }
    bool IsTicked(int index) const;
    // Ticks or unticks entry `index` without a checkbox event.
    void SetTicked(int index, bool ticked);
    // The entry whose box `window` is, or npos.
    int EntryOf(const wxWindow* window) const;
    // Scrolls entry `index` into view and gives its box the keyboard focus.
    void FocusEntry(int index);

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

    void OnPaint(wxPaintEvent& event);

private:
    struct Entry {
        wxString label;
        int id;
        bool ticked;
        wxCheckBox* box;  // none while out of view
    };

    void MeasureColumn();
    // Scrolls entry `index` into view and returns its box.
    wxCheckBox* ShowEntry(int index);
    wxPoint ViewOrigin() const;
    wxRect RowRect(int index) const;
    // Gives a box to every entry in view and takes it from the others.
    void AssignBoxesInView();
    void TakeBox(int index);
    void GiveBox(int index, wxCheckBox* box);

    std::vector<Entry> entries;  // in column order
    std::vector<wxCheckBox*> spareBoxes;  // hidden, for the next entries in view
    int boxHeight = 0;
    int widest = 0;
    // entries[inViewBegin, inViewEnd) have boxes, and perhaps the focused one.
    int inViewBegin = 0;
    int inViewEnd = 0;

    wxDECLARE_DYNAMIC_CLASS(CanScrollPanel);
    wxDECLARE_EVENT_TABLE();
};
