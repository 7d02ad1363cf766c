#include "templates/can_scroll_panel.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>

#include <glib.h>

#include <algorithm>

namespace {

// Around each box, as a sizer border: boxes stand 4 pixels apart and the
// column starts 2 pixels from the canvas's edges.
constexpr int kBorder = 2;
// Rows above and below the view that keep their boxes, so that a wheel notch
// finds the boxes it brings in already there.
constexpr int kRowsAroundView = 3;

void IgnoreLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CanScrollPanel, wxScrolledWindow);

wxBEGIN_EVENT_TABLE(CanScrollPanel, wxScrolledWindow)
    EVT_PAINT(CanScrollPanel::OnPaint)
wxEND_EVENT_TABLE()

CanScrollPanel::CanScrollPanel() = default;

CanScrollPanel::CanScrollPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size)
    : wxScrolledWindow(parent, id, pos, size, wxSUNKEN_BORDER | wxTAB_TRAVERSAL)
{
    SetScrollRate(5, 5);
}

void CanScrollPanel::AddCheckBox(wxString label, int id)
{
    entries.push_back({std::move(label), id, false, nullptr});
}

void CanScrollPanel::LayOutColumn()
{
    MeasureColumn();
    const int rows = int(entries.size());
    if (rows == 0)
        SetVirtualSize(0, 0);
    else
        SetVirtualSize(widest + 2 * kBorder, rows * (boxHeight + 2 * kBorder));
    AssignBoxesInView();
}

// All boxes are as high as the first; the widest label is found by its text
// and measured as a box.
void CanScrollPanel::MeasureColumn()
{
    if (entries.empty())
        return;
    wxCheckBox* probe = nullptr;
    if (!spareBoxes.empty()) {
        probe = spareBoxes.back();
        spareBoxes.pop_back();
    } else {
        probe = new wxCheckBox(this, wxID_ANY, wxString(), wxPoint(-1000, -1000));
        probe->Hide();
    }
    wxClientDC dc(this);
    dc.SetFont(probe->GetFont());
    std::size_t widestIndex = 0;
    wxCoord widestText = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        wxCoord width = 0, height = 0;
        dc.GetTextExtent(entries[i].label, &width, &height);
        if (width > widestText) {
            widestText = width;
            widestIndex = i;
        }
    }
    probe->SetLabel(entries[widestIndex].label);
    widest = probe->GetBestSize().x;
    probe->SetLabel(entries[0].label);
    boxHeight = probe->GetBestSize().y;
    spareBoxes.push_back(probe);
}

void CanScrollPanel::RemoveCheckBoxes()
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].box) {
            entries[i].box->Hide();
            TakeBox(int(i));
        }
    entries.clear();
    inViewBegin = inViewEnd = 0;
    Scroll(0, 0);
}

bool CanScrollPanel::IsTicked(int index) const
{
    const Entry& entry = entries[std::size_t(index)];
    return entry.box ? entry.box->GetValue() : entry.ticked;
}

void CanScrollPanel::SetTicked(int index, bool ticked)
{
    Entry& entry = entries[std::size_t(index)];
    entry.ticked = ticked;
    if (entry.box)
        entry.box->SetValue(ticked);
}

int CanScrollPanel::EntryOf(const wxWindow* window) const
{
    if (!window || window->GetParent() != this)
        return npos;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].box == window)
            return int(i);
    return npos;
}

wxCheckBox* CanScrollPanel::ShowEntry(int index)
{
    const wxRect row = RowRect(index);
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    const int top = ViewOrigin().y;
    const int height = GetClientSize().y;
    if (row.GetTop() < top)
        Scroll(-1, row.GetTop() / unitY);
    else if (row.GetBottom() >= top + height)
        Scroll(-1, (row.GetBottom() + 1 - height + unitY - 1) / unitY);
    AssignBoxesInView();
    return entries[std::size_t(index)].box;
}

void CanScrollPanel::FocusEntry(int index)
{
    if (wxCheckBox* box = ShowEntry(index))
        box->SetFocus();
}

// This toolkit moves every child of a scrolled window, the hidden spare boxes
// included, and GTK reports each hidden one as a failed check
// (gtk_widget_set_allocation: "visible" failed) on standard error. The move
// does no harm: a spare box is placed afresh when it is given out.
void CanScrollPanel::ScrollWindow(int dx, int dy, const wxRect* rect)
{
    const guint quiet =
        g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, IgnoreLogMessage, nullptr);
    wxScrolledWindow::ScrollWindow(dx, dy, rect);
    g_log_remove_handler("Gtk", quiet);
    AssignBoxesInView();
}

// Where the view stands in the whole column. Read from the scroll bars, which
// are set before the toolkit moves the children, while its own record of the
// position is not always up to date by then.
wxPoint CanScrollPanel::ViewOrigin() const
{
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    return wxPoint(GetScrollPos(wxHORIZONTAL) * unitX, GetScrollPos(wxVERTICAL) * unitY);
}

// In the canvas's whole (unscrolled) area.
wxRect CanScrollPanel::RowRect(int index) const
{
    return wxRect(kBorder, kBorder + index * (boxHeight + 2 * kBorder), widest, boxHeight);
}

// Boxes taken from entries that left the view go to those that came in, so
// a scroll changes the labels and ticks of a few boxes and creates none. The
// focused box stays with its entry wherever it is, so the keyboard focus
// never jumps to another entry.
void CanScrollPanel::AssignBoxesInView()
{
    const int rows = int(entries.size());
    int begin = 0, end = 0;
    if (rows > 0 && boxHeight > 0) {
        const int pitch = boxHeight + 2 * kBorder;
        const int top = ViewOrigin().y;
        begin = std::clamp(top / pitch - kRowsAroundView, 0, rows);
        end = std::clamp((top + GetClientSize().y) / pitch + 1 + kRowsAroundView, begin, rows);
    }
    const wxWindow* focus = FindFocus();
    for (int i = inViewBegin; i < inViewEnd; ++i)
        if ((i < begin || i >= end) && entries[std::size_t(i)].box &&
            entries[std::size_t(i)].box != focus)
            TakeBox(i);
    for (int i = begin; i < end; ++i)
        if (!entries[std::size_t(i)].box) {
            wxCheckBox* box = nullptr;
            if (!spareBoxes.empty()) {
                box = spareBoxes.back();
                spareBoxes.pop_back();
            }
            GiveBox(i, box);
        }
    for (wxCheckBox* box : spareBoxes)
        if (box->IsShown())
            box->Hide();
    // A focused box left behind keeps the range wide enough to be found.
    for (int i = inViewBegin; i < inViewEnd; ++i)
        if ((i < begin || i >= end) && entries[std::size_t(i)].box) {
            begin = std::min(begin, i);
            end = std::max(end, i + 1);
        }
    inViewBegin = begin;
    inViewEnd = end;
}

void CanScrollPanel::TakeBox(int index)
{
    Entry& entry = entries[std::size_t(index)];
    entry.ticked = entry.box->GetValue();
    entry.box->SetId(wxID_ANY);
    spareBoxes.push_back(entry.box);
    entry.box = nullptr;
}

void CanScrollPanel::GiveBox(int index, wxCheckBox* box)
{
    Entry& entry = entries[std::size_t(index)];
    const wxPoint at = RowRect(index).GetPosition() - ViewOrigin();
    if (box) {
        box->SetId(entry.id);
        box->SetLabel(entry.label);
    } else {
        box = new wxCheckBox(this, entry.id, entry.label, at);
    }
    box->SetValue(entry.ticked);
    box->SetSize(wxRect(at, box->GetBestSize()));
    if (!box->IsShown())
        box->Show();
    entry.box = box;
}

// The checkboxes paint themselves; the canvas only shows its background.
void CanScrollPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PrepareDC(dc);
}
