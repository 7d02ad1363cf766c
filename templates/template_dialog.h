#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/dynarray.h>

class wxBoxSizer;
class wxButton;
class CanScrollPanel;

// The modal checklist of the templates found in the "Templates" folder, with
// a Check All / Uncheck All button. Created hidden once by the main window;
// closing it keeps the ticks, which the next Go run reads.
class TemplateDialog : public wxDialog {
public:
    TemplateDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    // Rebuilds the list from the "Templates" folder below the working
    // directory, nothing ticked. When that is no folder the list stays empty
    // and the window keeps its size.
    void RefreshTemplateList();

    int GetTemplateCount() const { return templateCount; }
    // Flag i (1 = ticked) belongs to entry i of GetTemplatePaths.
    const wxArrayInt& GetCheckedFlags() const { return checkedFlags; }
    const wxArrayString& GetTemplatePaths() const { return templatePaths; }
    int GetCheckedCount() const { return checkedCount; }
    // The ticked entries' paths, in list order.
    wxArrayString GetTickedPaths() const;
    // From the last RefreshTemplateList: the folders that could not be listed,
    // and every folder reached (see TemplateScan).
    const wxArrayString& GetUnreadableFolders() const { return unreadableFolders; }
    const wxArrayString& GetScannedFolders() const { return scannedFolders; }

    // Centres the hidden window on the main window, before it is shown.
    void CentreOnMainWindow();
    // Moves the keyboard focus one step through Check All and the entries,
    // wrapping at either end. False when the focus is elsewhere.
    bool MoveFocus(bool forward);

    void OnTemplateCheckBox(wxCommandEvent& event);
    void OnToggleAll(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

private:
    void SetFlag(int index, bool ticked);

    wxBoxSizer* mainSizer;
    wxButton* toggleButton;
    int templateCount;
    int checkedCount;
    CanScrollPanel* checkList;
    wxArrayString templatePaths;
    wxArrayInt checkedFlags;
    wxArrayString unreadableFolders;
    wxArrayString scannedFolders;

    wxDECLARE_EVENT_TABLE();
};
