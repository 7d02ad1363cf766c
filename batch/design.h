#pragma once

#include <wx/string.h>

#include <memory>

#include "save/results_root.h"

class wxImage;

// A picture put into every template, and the folder that gets its results.
struct Design {
    wxString path;  // the file it was read from, as the user named it
    // Read on the thread that runs the batch only; workers see nothing but its
    // pixels, which must stay unchanged until the run returns. When null,
    // RunBatch reads the design from `path` in its turn.
    const wxImage* picture = nullptr;
    wxString resultsFolder;  // must pass IsResultsFolder
    // The results folder the user named (--output) that holds that folder,
    // opened once for every design, and the folder's path below it: RunBatch opens it beneath, never
    // through a link, in the design's turn only (a folder held open a design
    // would take as many files as there are designs). When null, RunBatch
    // opens resultsFolder as named.
    std::shared_ptr<const ResultsRoot> resultsRoot = nullptr;
    wxString belowResults = wxString();
    // Where the mattes of its results go, each under its result's name with
    // ".png" added, when the run writes mattes: a folder apart from every
    // results folder, so that no matte takes a result's name.
    wxString matteFolder = wxString();
    // The matte folder that holds that folder, opened once for every design,
    // and the folder's path below it, as for the results folder above. When
    // null, RunBatch opens matteFolder as named.
    std::shared_ptr<const ResultsRoot> matteRoot = nullptr;
    wxString belowMatte = wxString();
};
