#pragma once

class wxString;
class wxWindow;

// Asks the user for the results folder; false when the choice was cancelled.
bool ChooseFolder(wxWindow* parent, wxString& folder);
