#pragma once

#include <wx/frame.h>
#include <wx/string.h>

class TemplateDialog;
class BackgroundPicture;
struct BatchReport;

// The main window: the command strip, the File and Help menus, and the
// handlers of every command. Owns the template window, the background picture
// and the results folder.
class MainFrame : public wxFrame {
public:
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title);
    ~MainFrame() override;

    void OnAbout(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnChooseBackground(wxCommandEvent& event);
    void OnChooseTemplates(wxCommandEvent& event);
    void OnChooseOutput(wxCommandEvent& event);
    void OnGo(wxCommandEvent& event);
    void OnViewResults(wxCommandEvent& event);

private:
    void ShowEndOfRun(const BatchReport& report);

    TemplateDialog* templateDialog;
    BackgroundPicture* backgroundPicture;
    wxString resultsFolder;

    wxDECLARE_EVENT_TABLE();
};
