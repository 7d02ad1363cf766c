#include "app/end_of_run_dialog.h"

#include <wx/artprov.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// The part of the screen that windows may use, on the parent's screen.
wxRect UsableScreen(const wxWindow* parent)
{
    const int index = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    return wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
}

// A window manager's title bar and borders come on top of the dialog's size.
const int kFrameAllowance = 60;

// Breaks each line to `width` as the Details box does: at the last space that
// fits, or, in a word longer than the width (a long path), at the last
// character that fits, so that no part of a line is cut at the right edge.
wxString WrapToWidth(const wxString& text, int width, const wxWindow* measure)
{
    wxString wrapped;
    const wxArrayString lines = wxSplit(text, '\n', '\0');
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0)
            wrapped += '\n';
        wxString rest = lines[l];
        wxArrayInt widths;
        while (measure->GetTextExtent(rest).x > width &&
               wxClientDC(const_cast<wxWindow*>(measure)).GetPartialTextExtents(rest, widths)) {
            std::size_t fits = 1;
            while (fits < rest.size() && widths[fits] <= width)
                ++fits;
            const std::size_t space = rest.find_last_of(' ', fits);
            if (space != wxString::npos && space > 0 && space <= fits) {
                wrapped += rest.substr(0, space) + '\n';
                rest = rest.substr(space + 1);
            } else {
                wrapped += rest.substr(0, fits) + '\n';
                rest = rest.substr(fits);
            }
        }
        wrapped += rest;
    }
    return wrapped;
}

}  // namespace

EndOfRunDialog::EndOfRunDialog(wxWindow* parent, const wxString& message, const wxString& details)
    : wxDialog(parent, wxID_ANY, "Quillaro"), message(message), detailsBox(nullptr)
{
    const wxRect screen = UsableScreen(parent);
    const int gap = FromDIP(10);
    const int textWidth = std::min(FromDIP(560), screen.width - FromDIP(200));
    const int roomForText = screen.height - kFrameAllowance - FromDIP(160);
    const int detailsHeight = details.empty() ? 0 : std::min(FromDIP(240), roomForText / 3);

    // The message wraps at spaces; what is still too long scrolls.
    auto* messageArea = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                             wxVSCROLL | wxHSCROLL);
    auto* text = new wxStaticText(messageArea, wxID_ANY, wxString());
    text->SetLabelText(WrapToWidth(message, textWidth, text));
    auto* messageSizer = new wxBoxSizer(wxVERTICAL);
    messageSizer->Add(text);
    messageArea->SetSizer(messageSizer);
    messageArea->SetScrollRate(gap, gap);
    const wxSize full = text->GetBestSize();
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, messageArea);
    wxSize shown(std::min(full.x, textWidth), std::min(full.y, roomForText - detailsHeight));
    if (shown.y < full.y)
        shown.x += bar;
    if (shown.x < full.x)
        shown.y += bar;
    messageArea->SetMinSize(shown);
    messageArea->FitInside();

    auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
    messageRow->Add(new wxStaticBitmap(this, wxID_ANY,
                                       wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)),
                    0, wxRIGHT, gap);
    messageRow->Add(messageArea, 1, wxEXPAND);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(messageRow, 0, wxEXPAND | wxALL, gap);
    if (!details.empty()) {
        top->Add(new wxStaticText(this, wxID_ANY, "Details:"), 0, wxLEFT | wxRIGHT, gap);
        // Long lines wrap, so the box scrolls one way only.
        detailsBox = new wxTextCtrl(this, wxID_ANY, details, wxDefaultPosition,
                                    wxSize(textWidth, detailsHeight),
                                    wxTE_MULTILINE | wxTE_READONLY);
        detailsBox->SetMinSize(wxSize(textWidth, detailsHeight));
        top->Add(detailsBox, 0, wxEXPAND | wxALL, gap);
    }
    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK))
        top->Add(buttons, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(top);

    // Whatever the theme's buttons and borders take, the message gives way.
    const int over = GetSize().y - (screen.height - kFrameAllowance);
    if (over > 0) {
        messageArea->SetMinSize(wxSize(shown.x, std::max(shown.y - over, FromDIP(40))));
        Fit();
    }
    // Centred on the main window, but never off the screen when that window
    // stands in a corner.
    CentreOnParent();
    wxRect placed = GetScreenRect();
    placed.x = std::max(screen.x, std::min(placed.x, screen.GetRight() + 1 - placed.width));
    placed.y = std::max(screen.y, std::min(placed.y, screen.GetBottom() + 1 - placed.height -
                                                         kFrameAllowance / 2));
    Move(placed.GetPosition());
}

wxString EndOfRunDialog::GetDetails() const
{
    return detailsBox ? detailsBox->GetValue() : wxString();
}
