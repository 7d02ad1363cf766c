#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// The folder of the templates, relative to the working directory.
inline wxString TemplatesFolder()
{
    return "Templates";
}

// What a scan of a templates folder found.
struct TemplateScan {
    // Every file below the folder, hidden ones and those in hidden subfolders
    // included. Within each folder the subfolders' contents come first, then
    // the folder's own files, each in the order the file system lists them;
    // nothing is sorted. Paths start with the folder as given (trailing
    // separators dropped). Temporary files of saves in progress are left out.
    wxArrayString files;
    // Folders that could not be listed (permission denied, ...): whatever they
    // hold is missing from `files`.
    wxArrayString unreadableFolders;
    // Every folder reached, the top one first and unreadable ones included:
    // whatever lies in them belongs to the templates.
    wxArrayString folders;
};

// Scans `folder` and everything below it. Symbolic links are followed, but no
// folder is entered twice (a link back to a folder already reached is passed
// by), so each file is listed once and the scan ends. Finds nothing when
// `folder` is not a folder. Logs nothing.
TemplateScan ScanTemplateFolder(const wxString& folder);

// The checklist label of a template: its file name cut before the first '.',
// so "Templates/x/a.b.png" gives "a" and ".hidden" gives "". Bytes of the
// name that are not UTF-8 show as U+FFFD.
wxString TemplateLabel(const wxString& path);
