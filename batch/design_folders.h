#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

#include "batch/design.h"
#include "save/results_root.h"

struct BatchRequest;

// Why a folder of the run could not be opened, for the user and in a word
// (common/reason_codes.h).
struct UnopenedFolder {
    wxString reason;
    std::string code;
};

// Where one design's files go, each folder opened once for the run.
struct DesignFolders {
    std::shared_ptr<const ResultsRoot> results;  // null when it could not be opened
    UnopenedFolder resultsUnopened;
    // Null when the run writes no mattes, or when it could not be opened.
    std::shared_ptr<const ResultsRoot> mattes;
    UnopenedFolder mattesUnopened;
};

// Opens each of `designs`' results folder, and its matte folder when the run
// writes mattes, once: every file of the run is written through them.
// Temporaries left there by a run that was killed would be taken for
// templates when a results folder is a templates folder, and would stay for
// good in the folders of --keep-folders: those of every folder the run writes
// into go, except files the run reads.
std::vector<DesignFolders> OpenDesignFolders(const BatchRequest& request,
                                             const std::vector<Design>& designs);
