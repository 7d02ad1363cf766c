#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "batch/batch_run.h"
#include "compose/placed_design.h"
#include "save/safe_save.h"

// A result written but not yet in place: the outcome it decides, an index
// into what Process returned, stays Failed without a reason until then.
struct UnfinishedResult {
    std::size_t outcome = 0;
    PendingSave save;
    bool matte = false;  // the result's matte, which comes after the result
};

class WrittenFiles;

// Turns one template into its results: skips "db" files, loads the template
// by its content once, composes it with each design and writes each result
// under the template's file name in that design's results folder, leaving the
// sync and the rename to the caller. Each worker thread has its own, made
// from designs that all of them share.
// Why a design's results folder could not be opened, for the user and in a
// word (imagefile/reason_codes.h).
struct UnopenedFolder {
    wxString reason;
    std::string code;
};

class TemplateProcessor {
public:
    // `placed` is copied, not its pixels: every copy reads the same ones.
    // `designs` gives the folders, in the same order, and must outlive it;
    // `folders` has each one's results folder opened (null when it could not
    // be, with the reason in `unopened`);
    // so must `written`, the files of the run, which it may replace, and
    // `existing`, the results that were there when the run began, which
    // request.skipExisting leaves alone.
    TemplateProcessor(const std::vector<PlacedDesign>& placed,
                      const std::vector<Design>& designs,
                      const std::vector<std::shared_ptr<const ResultsRoot>>& folders,
                      const std::vector<UnopenedFolder>& unopened, const BatchRequest& request,
                      WrittenFiles& written, const std::unordered_set<std::wstring>& existing);

    // Never throws: running out of memory is this template's failure.
    // `resultName` is where its results go below each design's folder. The
    // results written go to `unfinished`, in design order.
    std::vector<TemplateOutcome> Process(const wxString& templatePath, const wxString& resultName,
                                         std::vector<UnfinishedResult>& unfinished);

private:
    void Compose(const wxString& templatePath, const wxString& resultName,
                 std::vector<TemplateOutcome>& outcomes,
                 std::vector<UnfinishedResult>& unfinished);

    // False, with the reason, when the matte file `path` is protected.
    bool MayWriteMatte(const wxString& path, wxString& reason) const;
    // Begins writing `matte` under the result's name with ".png" added, beneath
    // the design's matte folder.
    bool BeginMatte(const wxImage& matte, const Design& design, const wxString& resultName,
                    PendingSave& save, wxString& reason) const;

    std::vector<PlacedDesign> placed;
    const std::vector<Design>& designs;
    const std::vector<std::shared_ptr<const ResultsRoot>>& folders;
    const std::vector<UnopenedFolder>& unopened;
    const BatchRequest& request;
    WrittenFiles& written;
    const std::unordered_set<std::wstring>& existing;
};
