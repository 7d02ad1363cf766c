#include "app/main_frame.h"

#include <wx/app.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "app/command_ids.h"
#include "app/face_colour.h"
#include "common/resource_path.h"
#include "strip/background_picture.h"
#include "strip/command_strip.h"
#include "templates/template_dialog.h"

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(ID_MENU_ABOUT, MainFrame::OnAbout)
    EVT_MENU(ID_MENU_EXIT, MainFrame::OnQuit)
    EVT_BUTTON(ID_CHOOSE_TEMPLATES, MainFrame::OnChooseTemplates)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_BUTTON(ID_CHOOSE_BACKGROUND, MainFrame::OnChooseBackground)
    EVT_BUTTON(ID_CHOOSE_OUTPUT, MainFrame::OnChooseOutput)
    EVT_BUTTON(ID_GO, MainFrame::OnGo)
    EVT_BUTTON(ID_VIEW_RESULTS, MainFrame::OnViewResults)
wxEND_EVENT_TABLE()

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxFrame(parent, id, title, wxDefaultPosition, wxSize(500, 300),
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                  wxRESIZE_BORDER,
              wxFrameNameStr),
      templateDialog(nullptr),
      backgroundPicture(nullptr),
      resultsFolder()
{
    SetBackgroundColour(FaceColour());
    // On Windows a resource icon comes first; elsewhere the file is the only source.
    SetIcon(wxIcon(ResourcePath("Quillaro.ico"), wxBITMAP_TYPE_ICO));

    auto* fileMenu = new wxMenu;
    fileMenu->Append(ID_MENU_EXIT, "E&xit\tAlt-X", "Quit this program");
    auto* helpMenu = new wxMenu;
    helpMenu->Append(ID_MENU_HELP, "&Help...\tF1", "Show help.");
    helpMenu->Append(ID_MENU_ABOUT, "&About...\tF2", "Show about dialog");
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    BuildCommandStrip(this, true, true);

    templateDialog = new TemplateDialog(this, wxID_ANY, "Template Selection Panel");

    backgroundPicture = new BackgroundPicture;
}

MainFrame::~MainFrame()
{
    delete templateDialog;
    delete backgroundPicture;
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    wxMessageBox("Quillaro, by the Quillaro developers.\n", "About Quillaro",
                 wxOK | wxICON_INFORMATION, this);
}

void MainFrame::OnQuit(wxCommandEvent&)
{
    wxTheApp->ExitMainLoop();
}

// Neither vetoed nor skipped: the frame stays until the main loop has returned.
void MainFrame::OnClose(wxCloseEvent&)
{
    wxTheApp->ExitMainLoop();
}
