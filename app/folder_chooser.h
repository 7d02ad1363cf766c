#pragma once

class wxString;
class wxWindow;

// Asks the user for the results folder; false when the choice was cancelled.
using FolderChooser = bool (*)(wxWindow* parent, wxString& folder);

// The real chooser is a wxDirDialog. Tests put a stand-in here, since a
// dialog answered by the test hook reports no path; nullptr brings the real
// one back.
void SetFolderChooser(FolderChooser chooser);
bool ChooseFolder(wxWindow* parent, wxString& folder);
