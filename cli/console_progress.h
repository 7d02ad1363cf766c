#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

#include "batch/batch_run.h"
#include "cli/console_report.h"
#include "cli/json_report.h"

// Shows quillaro-batch's run as it goes: the progress and each failure on
// standard error (ConsoleReport), and with --json a line for each unit on
// standard output (JsonReport). A signal stops the run (StoppingSignal).
class ConsoleProgress : public BatchProgress {
public:
    // `folder` is the templates folder (for the names on the progress line);
    // `templateNames` each template's name below it, aligned with the
    // request's templates.
    ConsoleProgress(ConsoleReport& report, JsonReport* json, const wxString& folder,
                    const BatchRequest& request, const wxArrayString& templateNames);

    bool Step(std::size_t index, int step, int count) override;
    bool Wait() override;
    void Done(std::size_t index, const TemplateOutcome& outcome) override;

    // Results not written, one for each template and design.
    std::size_t FailedResults() const { return failedResults; }
    // Thumbnail caches skipped, one for each template and design.
    std::size_t SkippedResults() const { return skippedResults; }

private:
    // The designs template `index` runs with, in order.
    std::vector<std::size_t> DesignsOf(std::size_t index) const;
    // One line for each design an outcome speaks for.
    void SayInJson(std::size_t index, const TemplateOutcome& outcome);

    ConsoleReport& report;
    JsonReport* json;
    const wxString& folder;
    const BatchRequest& request;
    const wxArrayString& templateNames;
    std::vector<int> stepOf;  // each template's last step, 0 before it is begun
    std::size_t failedResults = 0;
    std::size_t skippedResults = 0;
};
