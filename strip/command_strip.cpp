#include "strip/command_strip.h"

#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "common/command_ids.h"
#include "common/resource_path.h"
#include "strip/image_button.h"

namespace {

// A missing or unreadable picture gives an invalid bitmap; the control is
// created all the same, only without a picture.
wxBitmap LoadPicture(const wxString& fileName)
{
    wxImage image;
    image.LoadFile(ResourcePath(fileName), wxBITMAP_TYPE_ANY, -1);
    return image.IsOk() ? wxBitmap(image, -1) : wxBitmap();
}

void AddCentred(wxSizer* sizer, wxWindow* window)
{
    sizer->Add(window, 0, wxALIGN_CENTER | wxALL, 5);
}

void AddCentred(wxSizer* sizer, wxSizer* inner)
{
    sizer->Add(inner, 0, wxALIGN_CENTER | wxALL, 5);
}

}  // namespace

wxSizer* BuildCommandStrip(wxWindow* parent, bool fitParent, bool setSizer)
{
    auto* root = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    auto* column1 = new wxBoxSizer(wxVERTICAL);
    AddCentred(column1, new ImageButton(parent, ID_CHOOSE_BACKGROUND, LoadPicture("bgButton.bmp")));
    AddCentred(row, column1);

    auto* column2 = new wxBoxSizer(wxVERTICAL);
    AddCentred(column2, new ImageButton(parent, ID_CHOOSE_TEMPLATES, LoadPicture("tempButton.bmp")));
    AddCentred(row, column2);

    auto* column3 = new wxBoxSizer(wxVERTICAL);
    AddCentred(column3, new ImageButton(parent, ID_CHOOSE_OUTPUT, LoadPicture("putButton.bmp")));
    AddCentred(row, column3);

    auto* column4 = new wxBoxSizer(wxVERTICAL);
    AddCentred(column4, new ImageButton(parent, ID_GO, LoadPicture("goButton.bmp")));
    AddCentred(column4, new wxStaticBitmap(parent, wxID_ANY, LoadPicture("arrowImage.bmp"),
                                           wxDefaultPosition, wxDefaultSize, 0,
                                           wxStaticBitmapNameStr));
    AddCentred(column4, new ImageButton(parent, ID_VIEW_RESULTS, LoadPicture("viewButton.bmp")));
    AddCentred(row, column4);

    AddCentred(root, row);

    if (setSizer) {
        parent->SetSizer(root, true);
        if (fitParent)
            root->SetSizeHints(parent);
    }
    return root;
}
