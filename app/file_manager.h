#pragma once

class wxString;

// Opens `folder` in the desktop's file manager, without waiting for it.
void ShowInFileManager(const wxString& folder);
