#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <string>
#include <vector>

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
    // Folders that could not be listed (permission denied, an I/O error, ...),
    // and entries that could not be looked at for an I/O error, whether
    // folders or files: whatever they hold is missing from `files`.
    wxArrayString unreadableFolders;
    // Why each of those was not read, as the system's error name ("EIO",
    // "EACCES"), in the same order: a caller tells a fault that may pass
    // from one that stays.
    std::vector<std::string> unreadableCodes;
    // Every folder reached, the top one first and unreadable ones included:
    // whatever lies in them belongs to the templates.
    wxArrayString folders;
};

// What a scan found, with the files as the file system's bytes, for a caller
// that makes strings of only the few it needs (a shard of 100,000 templates).
struct TemplateByteScan {
    std::string top;        // the folder's bytes, trailing separators dropped
    wxString topShown;      // the folder as given, the same dropped
    std::vector<std::string> files;  // full paths, in the order of TemplateScan::files
    wxArrayString unreadableFolders;
    std::vector<std::string> unreadableCodes;
    wxArrayString folders;
};

// The scan of ScanTemplateFolder, the files left as bytes.
TemplateByteScan ScanTemplateBytes(const wxString& folder);

// A file of `scan` as ScanTemplateFolder shows it.
wxString ShownPath(const TemplateByteScan& scan, const std::string& file);

// Scans `folder` and everything below it. Symbolic links are followed, but no
// folder is entered twice (a link back to a folder already reached is passed
// by), so each file is listed once and the scan ends. Finds nothing when
// `folder` is not a folder. Logs nothing.
TemplateScan ScanTemplateFolder(const wxString& folder);

// The checklist label of a template: its file name cut before the first '.',
// so "Templates/x/a.b.png" gives "a" and ".hidden" gives "". Bytes of the
// name that are not UTF-8 show as U+FFFD.
wxString TemplateLabel(const wxString& path);
