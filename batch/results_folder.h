#pragma once

#include <wx/string.h>

// True when `folder` names an existing directory. Trailing separators are
// dropped first, except for a lone "/"; an empty path never passes.
bool IsResultsFolder(const wxString& folder);

// Why `path` is no folder, for the user: "is a file, not a folder" when it
// names a plain file (trailing separators dropped), "cannot be read: ..."
// when looking at it fails (an I/O error, say), else "does not exist".
wxString WhyNoFolder(const wxString& path);

// Why `path`, a folder, cannot take what a run writes, or empty when it can:
// it must be writable, and readable too, since a folder's new entries are
// made durable by a sync of the folder, which needs it open for reading.
wxString WhyNotWritable(const wxString& path);

// Where a result named `resultName` goes: the results folder, a separator
// unless it ends with one, then that name, which may be a path below the
// folder ('/' between its parts).
wxString ResultPath(const wxString& resultsFolder, const wxString& resultName);

// True when the extension is exactly "db" (case-sensitive): such files are
// thumbnail caches, not templates.
bool HasDbExtension(const wxString& path);
