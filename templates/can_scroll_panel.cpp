#include "templates/can_scroll_panel.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include <glib.h>

#include <algorithm>

namespace {

void IgnoreLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CanScrollPanel, wxScrolledWindow);

wxBEGIN_EVENT_TABLE(CanScrollPanel, wxScrolledWindow)
    EVT_PAINT(CanScrollPanel::OnPaint)
wxEND_EVENT_TABLE()

CanScrollPanel::CanScrollPanel() : checkBoxSizer(nullptr) {}

CanScrollPanel::CanScrollPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size)
    : wxScrolledWindow(parent, id, pos, size, wxSUNKEN_BORDER | wxTAB_TRAVERSAL),
      checkBoxSizer(nullptr)
{
    SetScrollRate(5, 5);
    checkBoxSizer = new wxFlexGridSizer(1, 0, 0);
    SetSizer(checkBoxSizer, true);
}

// The box is created hidden: on a window that has been shown before, GTK
// does for each box created visible what one showing of them all does once.
// It is created at a stand-in size and takes its best size when the sizer
// next lays the canvas out: asking the toolkit for the best size of each new
// box at once restyles all the boxes before it.
void CanScrollPanel::AddCheckBox(wxString label, int id)
{
    auto* box = new wxCheckBox;
    box->Hide();
    box->Create(this, id, label, wxDefaultPosition, wxSize(1, 1), 0, wxDefaultValidator,
                wxCheckBoxNameStr);
    box->SetMinSize(wxDefaultSize);
    box->Move(20, box->GetPosition().y);
    checkBoxSizer->Add(box, 0, wxALL | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 2, nullptr);
    boxes.push_back(box);
}

// Every box is shown for the layout, as the toolkit measures a shown box far
// faster than a hidden one; the sizes stay known when most are hidden again.
void CanScrollPanel::LayOutColumn()
{
    {
        wxWindowUpdateLocker noUpdates(this);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (i < shownBegin || i >= shownEnd)
                boxes[i]->Show();
        shownBegin = 0;
        shownEnd = boxes.size();
        // The scrollable area follows the column now, not at the canvas's
        // next size event, which a canvas of fixed size may never get.
        FitInside();
        Layout();
    }
    ShowBoxesInView();
}

void CanScrollPanel::RemoveCheckBoxes()
{
    wxWindowUpdateLocker noUpdates(this);
    checkBoxSizer->Clear(true);
    boxes.clear();
    shownBegin = 0;
    shownEnd = 0;
}

// This toolkit moves every child of a scrolled window, hidden ones included,
// and GTK reports each hidden one as a failed check (gtk_widget_set_allocation:
// "visible" failed) on standard error. The move does no harm: a box is
// placed afresh when it is shown.
void CanScrollPanel::ScrollWindow(int dx, int dy, const wxRect* rect)
{
    const guint quiet =
        g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, IgnoreLogMessage, nullptr);
    wxScrolledWindow::ScrollWindow(dx, dy, rect);
    g_log_remove_handler("Gtk", quiet);
    ShowBoxesInView();
}

// Box positions are relative to the visible part of the canvas, and grow
// down the column.
void CanScrollPanel::ShowBoxesInView()
{
    const int page = GetClientSize().y;
    const auto first = std::partition_point(boxes.begin(), boxes.end(), [page](wxCheckBox* box) {
        return box->GetRect().GetBottom() < -page;
    });
    const auto end = std::partition_point(first, boxes.end(), [page](wxCheckBox* box) {
        return box->GetPosition().y < 2 * page;
    });
    const std::size_t newBegin = std::size_t(first - boxes.begin());
    const std::size_t newEnd = std::size_t(end - boxes.begin());
    for (std::size_t i = shownBegin; i < shownEnd; ++i)
        if (i < newBegin || i >= newEnd)
            boxes[i]->Hide();
    for (std::size_t i = newBegin; i < newEnd; ++i)
        if (i < shownBegin || i >= shownEnd)
            boxes[i]->Show();
    shownBegin = newBegin;
    shownEnd = newEnd;
}

// The checkboxes paint themselves; the canvas only shows its background.
void CanScrollPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PrepareDC(dc);
}
