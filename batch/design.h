#pragma once

#include <wx/string.h>

#include <memory>

#include "save/results_root.h"

class wxImage;

// A picture put into every template, and the folder that gets its results.
struct Design {
    wxString path;  // the file it was read from, as the user named it
    // Read on the thread that runs the batch only; workers see nothing but its
    // pixels, which must stay unchanged until the run returns.
    const wxImage* picture = nullptr;
    wxString resultsFolder;  // must pass IsResultsFolder
    // That folder, opened already beneath an output folder that holds it;
    // when null, RunBatch opens resultsFolder as named.
    std::shared_ptr<const ResultsRoot> opened = nullptr;
    // Where the mattes of its results go, each under its result's name with
    // ".png" added, when the run writes mattes: a folder apart from every
    // results folder, so that no matte takes a result's name.
    wxString matteFolder = wxString();
};
