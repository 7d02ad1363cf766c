#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "batch/batch_run.h"
#include "batch/design_folders.h"
#include "compose/placed_design.h"
#include "save/save_finisher.h"

// A template's unit written but not yet in place: the outcome it decides, an
// index into what Process returned, stays Failed without a reason until then.
struct UnfinishedUnit {
    std::size_t outcome = 0;
    SaveUnit saves;  // its result, then its matte when one is written
};

class WrittenFiles;

// Turns one template into its units: skips "db" files, loads the template by
// its content once, composes it with each of its designs and writes each
// result under the template's file name in that design's results folder,
// with its matte when asked, leaving the sync and the renames to the caller.
// Each worker thread has its own, made from designs that all of them share.
class TemplateProcessor {
public:
    // `placed` is copied, not its pixels: every copy reads the same ones.
    // `designs` gives the folders' paths, in the same order, and must outlive
    // it; so must `folders`, each design's folders opened, `written`, the
    // files of the run, which it may replace, and `existing`, the results and
    // mattes that were there when the run began, which request.skipExisting
    // leaves alone.
    TemplateProcessor(const std::vector<PlacedDesign>& placed,
                      const std::vector<Design>& designs,
                      const std::vector<DesignFolders>& folders, const BatchRequest& request,
                      WrittenFiles& written, const std::unordered_set<std::wstring>& existing);

    // Never throws: running out of memory is this template's failure.
    // `resultName` is where its results go below each design's folder;
    // `withDesigns` says which designs it is run with (null: every one). The
    // units written go to `unfinished`, in design order.
    std::vector<TemplateOutcome> Process(const wxString& templatePath, const wxString& resultName,
                                         const std::vector<bool>* withDesigns,
                                         std::vector<UnfinishedUnit>& unfinished);

private:
    void Compose(const wxString& templatePath, const wxString& resultName,
                 const std::vector<bool>* withDesigns, std::vector<TemplateOutcome>& outcomes,
                 std::vector<UnfinishedUnit>& unfinished);
    // Whether design `d`'s unit may be written (not protected, not there
    // already); false with the outcome said.
    bool MayWrite(std::size_t d, const wxString& resultName, TemplateOutcome& outcome) const;
    // Begins writing design `d`'s result and, when `matte` holds one, its
    // matte; both or neither. False with the failure said in `outcome`.
    bool BeginUnit(std::size_t d, const wxString& resultName, const wxImage& result,
                   const wxImage& matte, TemplateOutcome& outcome, UnfinishedUnit& unit) const;

    std::vector<PlacedDesign> placed;
    const std::vector<Design>& designs;
    const std::vector<DesignFolders>& folders;
    const BatchRequest& request;
    WrittenFiles& written;
    const std::unordered_set<std::wstring>& existing;
};
