#pragma once

#include <wx/string.h>

#include <wx/arrstr.h>

#include "cli/shard.h"
#include "compose/placement.h"
#include "encode/encoding_settings.h"

// What the command line asks quillaro-batch to do.
struct BatchOptions {
    wxArrayString backgrounds;  // each --background in order: design files or folders of them
    wxString templates;
    wxString resultsFolder;  // --output
    int jobs = 0;        // worker threads; 0: as many as suit the cores and the memory
    bool quiet = false;  // no progress line and no summary; errors still shown
    PngCompression png = PngCompression::Default;
    Placement placement = Placement::Stretch;
    Edges edges = Edges::Exact;
    ScreenOptions screen;  // --fit, --up, --light, --matte
    wxString matteFolder;  // --matte-folder: where mattes go
    int jpegQuality = kDefaultJpegQuality;
    Shard shard;  // 1/1: every template
    wxString templatesFrom;     // --templates-from: a list of templates, "-" for standard input
    bool nullSeparated = false;  // --null: the list's paths end with NUL bytes
    bool keepFolders = false;    // results keep the templates' subfolders
    bool skipExisting = false;   // a result whose file exists is not made again
    bool dryRun = false;         // say what would be written, write nothing
    bool json = false;           // one JSON object a line on standard output
    // --retry-failed: an earlier run's --json lines; only what failed there
    // for a reason that may pass, or never finished, runs again.
    wxString retryFrom;
    double progressEvery = 10;  // seconds between progress lines in a log; 0: none
};

enum class ParseOutcome {
    Run,       // `options` is complete
    Answered,  // --help or --version was printed: exit 0
    BadUsage,  // the parser has said what is wrong: exit 2
};

ParseOutcome ParseBatchOptions(int argc, char** argv, BatchOptions& options);
