#include "app/main_frame.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "app/end_of_run_dialog.h"
#include "app/file_manager.h"
#include "app/folder_chooser.h"
#include "app/progress_window.h"
#include "batch/batch_run.h"
#include "batch/end_of_run_message.h"
#include "batch/results_folder.h"
#include "batch/run_budget.h"
#include "common/command_ids.h"
#include "common/face_colour.h"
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

// The window goes from the screen at once; the toolkit's cleanup after the
// main loop is left to run unseen.
void MainFrame::OnQuit(wxCommandEvent&)
{
    Hide();
    wxTheApp->ExitMainLoop();
}

// Neither vetoed nor skipped: the frame stays until the main loop has returned.
void MainFrame::OnClose(wxCloseEvent&)
{
    Hide();
    wxTheApp->ExitMainLoop();
}

void MainFrame::OnChooseBackground(wxCommandEvent&)
{
    // Style 0: a plain Open dialog that leaves the working directory alone,
    // which "Resources" and "Templates" are found from.
    wxFileDialog fDlg(this, "Choose Background Image file", "", "", "*.*", 0,
                      wxDefaultPosition);
    // Only a confirmed choice loads: Cancel keeps the picture chosen before.
    if (fDlg.ShowModal() != wxID_OK)
        return;
    // Not the folder and file name: a path typed into the chooser shows only
    // in GetPath().
    backgroundPicture->Load(fDlg.GetPath());
}

// Every opening shows the folder as it is now, nothing ticked. The dialog
// keeps its ticks however it is closed; Go reads them later.
void MainFrame::OnChooseTemplates(wxCommandEvent&)
{
    if (!templateDialog)
        return;
    templateDialog->RefreshTemplateList();
    templateDialog->CentreOnMainWindow();
    templateDialog->ShowModal();
}

void MainFrame::OnChooseOutput(wxCommandEvent&)
{
    // Cancel keeps the folder chosen before.
    wxString folder;
    if (ChooseFolder(this, folder))
        resultsFolder = folder;
}

void MainFrame::OnGo(wxCommandEvent&)
{
    if (!backgroundPicture->IsOk()) {
        wxMessageBox("Please choose a background image.", "Quillaro", wxOK, this);
        return;
    }
    // Without it every template would be composed and nothing written.
    if (!IsResultsFolder(resultsFolder)) {
        wxMessageBox("Please choose a results folder.", "Quillaro", wxOK, this);
        return;
    }
    BatchRequest request;
    request.designs.push_back({backgroundPicture->GetFilePath(), backgroundPicture, resultsFolder});
    request.templates = templateDialog->GetTickedPaths();
    request.protectedFiles = ProtectedFiles(templateDialog->GetTemplatePaths());
    for (const wxString& folder : templateDialog->GetScannedFolders())
        request.protectedFiles.AddFolder(folder);
    request.protectedFiles.AddFile(backgroundPicture->GetFilePath(), "the background picture");
    request.budget = RunBudget::Of(request.templates, request.designs, request.placement, 0,
                                   request.screen.matte != Matte::None,
                                   !request.resultNames.empty());
    BatchReport report;
    {
        ProgressWindow progress(this, static_cast<int>(request.templates.size()));
        report = RunBatch(request, progress);
    }
    ShowEndOfRun(report);
}

void MainFrame::ShowEndOfRun(const BatchReport& report)
{
    wxString details;
    const wxString message = DescribeRun(report, templateDialog->GetUnreadableFolders(), details);
    if (message.empty())
        return;
    EndOfRunDialog dialog(this, message, details);
    dialog.ShowModal();
}

void MainFrame::OnViewResults(wxCommandEvent&)
{
    if (IsResultsFolder(resultsFolder))
        ShowInFileManager(resultsFolder);
}
