#pragma once

#include <wx/string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "batch/batch_run.h"
#include "compose/placed_design.h"

class WrittenFiles;

// Turns one template into its results: skips "db" files, loads the template
// by its content once, composes it with each design and saves each result
// under the template's file name in that design's results folder. Each worker
// thread has its own, made from designs that all of them share.
class TemplateProcessor {
public:
    // `placed` is copied, not its pixels: every copy reads the same ones.
    // `designs` gives the folders, in the same order, and must outlive it;
    // so must `written`, the files of the run, which it may replace, and
    // `existing`, the results that were there when the run began, which
    // request.skipExisting leaves alone.
    TemplateProcessor(const std::vector<PlacedDesign>& placed,
                      const std::vector<Design>& designs, const BatchRequest& request,
                      WrittenFiles& written, const std::unordered_set<std::wstring>& existing);

    // Never throws: running out of memory is this template's failure.
    // `resultName` is where its results go below each design's folder.
    std::vector<TemplateOutcome> Process(const wxString& templatePath, const wxString& resultName);

private:
    void Compose(const wxString& templatePath, const wxString& resultName,
                 std::vector<TemplateOutcome>& outcomes);

    std::vector<PlacedDesign> placed;
    const std::vector<Design>& designs;
    const BatchRequest& request;
    WrittenFiles& written;
    const std::unordered_set<std::wstring>& existing;
};
