#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

#include "batch/design.h"

// The designs that the --background arguments name, in their order: a file
// as it is, a folder as its image files (by an extension of a registered
// format; hidden files and subfolders aside), sorted by name. One design file
// writes into `resultsFolder`; with more, or with a folder, each writes into
// resultsFolder/<its file name without extension>. False, with `error` for the user,
// when a folder holds no image file, a design's name gives no folder of its
// own inside `resultsFolder` (empty, "." or ".."), or two designs would write into
// one folder. Checks only names: nothing is read or written.
bool ListDesigns(const wxArrayString& arguments, const wxString& resultsFolder,
                 std::vector<Design>& designs, wxString& error);

// Makes the results folders of `designs` that do not exist yet, inside
// `output` and never through a link, to be opened beneath it in their turn
// (Design::resultsRoot); with `mattes`, the same inside the matte folder
// (Design::matteRoot, Design::matteFolder). False, with `error`, when one
// cannot be made or opened.
bool MakeDesignFolders(std::vector<Design>& designs, const wxString& output,
                       const wxString& mattes, wxString& error);

// A design's name in a unit of work (a template with a design): its file
// name, which no other design of the run has, since two designs of one name
// but for the extension are refused.
wxString DesignName(const Design& design);
