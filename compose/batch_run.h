#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

#include "compose/protected_files.h"
#include "compose/stretched_background.h"

class wxImage;

// What became of one template.
struct TemplateOutcome {
    enum Kind { Written, Skipped, Failed };
    Kind kind = Failed;
    wxString outputPath;  // where the result went or would have gone
    wxString reason;      // why it failed, for the user
};

// Everything a run writes against, shared read-only by its workers.
struct BatchTarget {
    wxString resultsFolder;     // must pass IsResultsFolder
    ProtectedFiles templates;   // never written over
};

// Turns one template into one result: skips "db" files, loads the template by
// its content, composes it over the background and saves the result under the
// template's file name in the results folder.
//
// For worker threads: give each worker its own processor. A processor reads
// the background's pixels through its own stretch cache and never copies or
// releases the background wxImage itself, so one background may serve every
// worker as long as it outlives them and nothing changes it. The target is
// only read.
class TemplateProcessor {
public:
    TemplateProcessor(const wxImage& background, const BatchTarget& target);

    TemplateOutcome Process(const wxString& templatePath);

private:
    StretchedBackground background;
    const BatchTarget& target;
};

// Told before each template of a run is begun; answers whether to go on.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    // `step` counts from 1 to `count`. False stops the run before this template.
    virtual bool Step(int step, int count) = 0;
};

struct BatchFailure {
    wxString templatePath;
    wxString reason;
};

struct BatchReport {
    int written = 0;
    int skipped = 0;
    bool cancelled = false;
    std::vector<BatchFailure> failures;
};

// Processes `ticked` in order on the calling thread, going on past failures.
// `allTemplates` are every template of the catalogue: none of them is written over.
BatchReport RunBatch(const wxImage& background, const wxArrayString& ticked,
                     const wxArrayString& allTemplates, const wxString& resultsFolder,
                     BatchProgress& progress);

// The end-of-run message: each failed file with its reason, the first
// `maxListed` of them, then how many more.
wxString DescribeFailures(const std::vector<BatchFailure>& failures, std::size_t maxListed = 20);
