#pragma once

class wxString;

// Opens `folder` in the desktop's file manager (xdg-open), without waiting for
// it. When xdg-open cannot be found or started, says so in the error log.
void ShowInFileManager(const wxString& folder);
