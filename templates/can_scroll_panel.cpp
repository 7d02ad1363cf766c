#include "templates/can_scroll_panel.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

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

// The box is created at a stand-in size and takes its best size when the
// sizer next lays the canvas out. Asking the toolkit for the best size of each
// new box at once restyles all the boxes before it, which makes a long list
// take quadratic time to build.
void CanScrollPanel::AddCheckBox(wxString label, int id)
{
    auto* box = new wxCheckBox(this, id, label, wxDefaultPosition, wxSize(1, 1), 0,
                               wxDefaultValidator, wxCheckBoxNameStr);
    box->SetMinSize(wxDefaultSize);
    box->Move(20, box->GetPosition().y);
    checkBoxSizer->Add(box, 0, wxALL, 2, nullptr);
}

// The checkboxes paint themselves; the canvas only shows its background.
void CanScrollPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PrepareDC(dc);
}
