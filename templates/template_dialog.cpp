#include "templates/template_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include "common/command_ids.h"
#include "common/face_colour.h"
#include "templates/can_scroll_panel.h"
#include "templates/template_files.h"

namespace {
const char* const CHECK_ALL = "Check All";
const char* const UNCHECK_ALL = "Uncheck All";
}  // namespace

wxBEGIN_EVENT_TABLE(TemplateDialog, wxDialog)
    EVT_CHECKBOX(wxID_ANY, TemplateDialog::OnTemplateCheckBox)
    EVT_BUTTON(ID_TOGGLE_ALL, TemplateDialog::OnToggleAll)
    EVT_CHAR_HOOK(TemplateDialog::OnCharHook)
wxEND_EVENT_TABLE()

TemplateDialog::TemplateDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxDialogNameStr),
      mainSizer(nullptr),
      toggleButton(nullptr),
      templateCount(0),
      checkedCount(0),
      checkList(nullptr),
      templatePaths(),
      checkedFlags()
{
    SetBackgroundColour(FaceColour());

    mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(mainSizer, true);
    mainSizer->SetSizeHints(this);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    toggleButton = new wxButton(this, ID_TOGGLE_ALL, CHECK_ALL, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, wxButtonNameStr);
    toggleButton->SetBackgroundColour(FaceColour());
    buttonRow->Add(toggleButton, 0, wxALL, 2);
    mainSizer->Add(buttonRow, 0, wxALL | wxALIGN_CENTER, 2);

    checkList = new CanScrollPanel(this, wxID_ANY, wxPoint(50, 50), wxSize(200, 500));
    mainSizer->Add(checkList, 0, wxALL | wxALIGN_CENTER, 2);

    mainSizer->Add(new wxBoxSizer(wxVERTICAL), 0, wxALL | wxALIGN_CENTER, 2);
}

void TemplateDialog::RefreshTemplateList()
{
    checkList->RemoveCheckBoxes();
    templatePaths.Clear();
    checkedFlags.Clear();
    templateCount = 0;
    checkedCount = 0;
    unreadableFolders.Clear();
    scannedFolders.Clear();

    if (!wxDir::Exists(TemplatesFolder()))
        return;

    const TemplateScan scan = ScanTemplateFolder(TemplatesFolder());
    templatePaths = scan.files;
    unreadableFolders = scan.unreadableFolders;
    scannedFolders = scan.folders;
    for (const wxString& path : templatePaths) {
        checkList->AddCheckBox(TemplateLabel(path), ID_FIRST_TEMPLATE + templateCount);
        ++templateCount;
    }
    checkedFlags.Add(0, templatePaths.size());

    checkList->LayOutColumn();
    mainSizer->SetSizeHints(this);
    Refresh(true);
}

// Placed afresh on each opening: a window first shown before any scan had
// sized it would otherwise keep the corner that centred its empty size.
void TemplateDialog::CentreOnMainWindow()
{
    if (!IsShown() && GetParent())
        CentreOnParent();
}

wxArrayString TemplateDialog::GetTickedPaths() const
{
    wxArrayString ticked;
    for (int i = 0; i < templateCount; ++i)
        if (checkedFlags[i] != 0)
            ticked.push_back(templatePaths[i]);
    return ticked;
}

void TemplateDialog::OnTemplateCheckBox(wxCommandEvent& event)
{
    auto* box = wxDynamicCast(FindWindow(event.GetId()), wxCheckBox);
    if (box)
        SetFlag(event.GetId() - ID_FIRST_TEMPLATE, box->GetValue());
}

// The label alone decides the direction, whatever the boxes show. Ticks set
// here send no checkbox event, so the flags are kept right here.
void TemplateDialog::OnToggleAll(wxCommandEvent&)
{
    wxWindow* button = FindWindow(ID_TOGGLE_ALL);
    const bool tick = button->GetLabel() == CHECK_ALL;
    button->SetLabel(tick ? UNCHECK_ALL : CHECK_ALL);

    wxWindowUpdateLocker noUpdates(checkList);
    for (int i = 0; i < checkList->GetEntryCount(); ++i)
        if (checkList->IsTicked(i) != tick) {
            checkList->SetTicked(i, tick);
            SetFlag(i, tick);
        }
}

// Escape closes the window as its close box does. The toolkit would have it
// press a Cancel or OK button, which this window has not.
// Tab and Shift+Tab go through the window's order, Check All then every
// entry in list order, and wrap: most entries have no box to take the focus
// until they are scrolled into view.
void TemplateDialog::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else if (event.GetKeyCode() != WXK_TAB || (event.GetModifiers() & ~wxMOD_SHIFT) != 0 ||
             !MoveFocus(!event.ShiftDown()))
        event.Skip();
}

bool TemplateDialog::MoveFocus(bool forward)
{
    const int count = checkList->GetEntryCount();
    const wxWindow* focus = FindFocus();
    int at = CanScrollPanel::npos;  // the toggle button
    if (focus != toggleButton) {
        at = checkList->EntryOf(focus);
        if (at == CanScrollPanel::npos || count == 0)
            return false;
    } else if (count == 0) {
        return false;
    }
    int next = forward ? at + 1 : at - 1;
    if (next == count)
        next = CanScrollPanel::npos;
    else if (next < CanScrollPanel::npos)
        next = count - 1;
    if (next == CanScrollPanel::npos)
        toggleButton->SetFocus();
    else
        checkList->FocusEntry(next);
    return true;
}

// Keeps checkedCount equal to the number of flags that are 1.
void TemplateDialog::SetFlag(int index, bool ticked)
{
    const int flag = ticked ? 1 : 0;
    if (checkedFlags[index] != flag) {
        checkedFlags[index] = flag;
        checkedCount += ticked ? 1 : -1;
    }
}
