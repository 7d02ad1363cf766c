#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "batch/protected_files.h"
#include "cli/shard.h"

// Where a run's templates come from: a folder, a list, or both.
struct TemplateSource {
    wxString folder;    // --templates: every file below it; empty for none
    wxString listFile;  // --templates-from: one path a line, "-" for standard input
    bool nullSeparated = false;  // the list's lines end with NUL bytes, not newlines
    // Results keep the template's subfolders: the path below the folder, or
    // the list's path when there is no folder.
    bool keepFolders = false;
    Shard shard;
};

// Which templates a run takes, in which order, and where their results go.
struct TemplatePlan {
    // The run's templates (its part's, with a shard), in list order: the
    // scan's order with a folder, the list's without one.
    wxArrayString templates;
    // Each one's result below a design's results folder: its file name, or
    // with keepFolders its path below the folder ('/' between the parts).
    wxArrayString resultNames;
    // Each one's path below the templates folder, however the folder was
    // spelled ("T", "./T/", "/abs/T"), or without one the listed path less
    // the "./" it starts with: with a design, what names a unit of work
    // from one run to the next.
    wxArrayString templateNames;
    // Every template of every part and the folders they lie in: never
    // written over, whichever part this run is.
    ProtectedFiles protectedFiles;
    wxArrayString unreadableFolders;
    std::vector<std::string> unreadableCodes;  // why each was not read: "EIO", "EACCES"...
    // How many templates each part of the shard holds that holds any: part
    // (from 0) -> its count. A part that is not there holds none.
    std::map<std::size_t, std::size_t> partSizes;
};

// Scans the folder and reads the list of `source`. With both, a line names a
// file below the folder (relative to it, or starting with it), and the
// listed files keep the scan's order, so that results of the same name end as
// a run over the whole folder ends them; listed files the scan did not find
// follow in the list's order (they fail as missing files do). False, with
// `error` for the user, when the list cannot be read or, with keepFolders and
// no folder, a listed path would leave the results folder (absolute, or with
// a ".." part).
bool PlanTemplates(const TemplateSource& source, TemplatePlan& plan, wxString& error);

// The lines of `bytes` (the last one need not end), each line's bytes as they
// are; empty lines are dropped.
std::vector<std::string> SplitList(const std::string& bytes, char separator);

// Whether a folder of the plan was not read for a reason that may pass
// (`mayPass`), or for one that stays.
bool FolderNotRead(const TemplatePlan& plan, bool mayPass);
