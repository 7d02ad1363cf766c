/*
 * Composes one template with the wanted designs and begins saving the images. Process hands its
 * vectors to Compose, which settles each design with MayWrite before the template is loaded, then
 * composes the designs left, one at a time, and passes their images to BeginUnit. What BeginUnit
 * started goes to the caller in `unfinished`, tied to its outcome by index, so the returned
 * outcomes must keep their order until the saves are finished. A Failed outcome with an empty
 * reason means work still pending; refusals and failures therefore fill in the reason.
 */
#include "batch/template_processor.h"

#include <wx/image.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

#include "batch/results_folder.h"
#include "batch/written_files.h"
#include "imagefile/image_loading.h"
#include "imagefile/reasons.h"
#include "common/reason_codes.h"

namespace {

TemplateOutcome ForEveryDesign(TemplateOutcome::Kind kind, const wxString& resultPath,
                               const wxString& reason, const std::string& code)
{
    TemplateOutcome outcome;
    outcome.kind = kind;
    outcome.resultPath = resultPath;
    outcome.reason = reason;
    outcome.code = code;
    return outcome;
}

// Null wants every design; a design past the end of the flags is not wanted. With flags {true} and
// three designs, design 0 alone runs.
bool Wanted(const std::vector<bool>* withDesigns, std::size_t d)
{
    return !withDesigns || (d < withDesigns->size() && (*withDesigns)[d]);
}

// The code of a save that failed: the system's error, or none when the image
// could not be encoded in its format.
std::string SaveCode(int error)
{
    return error != 0 ? ErrorCode(error) : kUnsupportedCode;
}
}  // namespace

TemplateProcessor::TemplateProcessor(const std::vector<PlacedDesign>& placed,
                                     const std::vector<Design>& designs,
                                     const std::vector<DesignFolders>& folders,
                                     const BatchRequest& request, WrittenFiles& written,
                                     const std::unordered_set<std::wstring>& existing)
    : placed(placed), designs(designs), folders(folders), request(request), written(written),
      existing(existing)
{
}

std::vector<TemplateOutcome> TemplateProcessor::Process(const wxString& templatePath,
                                                        const wxString& resultName,
                                                        const std::vector<bool>* withDesigns,
                                                        std::vector<UnfinishedUnit>& unfinished)
{
    std::vector<TemplateOutcome> outcomes;
    unfinished.clear();
    try {
        // Compose fills the caller's vectors instead of returning its own, so the outcomes and
        // units gathered before an exception survive it.
        Compose(templatePath, resultName, withDesigns, outcomes, unfinished);
    } catch (const std::bad_alloc&) {
        if (outcomes.empty()) {
            // Finds the first wanted design, whose folder gives the path to report: flags {false,
            // false, true} end at 2. The bound keeps `first` on the last design when none is
            // wanted.
            std::size_t first = 0;
            while (first + 1 < designs.size() && !Wanted(withDesigns, first))
                ++first;
            outcomes.push_back(ForEveryDesign(TemplateOutcome::Failed,
                                              ResultPath(designs[first].resultsFolder, resultName),
                                              wxString(), std::string()));
        }
        // Those still failed without a reason, and not written, were not finished.
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            if (outcomes[i].kind == TemplateOutcome::Failed && outcomes[i].reason.empty() &&
                std::none_of(unfinished.begin(), unfinished.end(),
                             [i](const UnfinishedUnit& u) { return u.outcome == i; }))
            {
                outcomes[i].reason = kNoMemoryToCompose;
                outcomes[i].code = kNoMemoryCode;
            }
    }
    return outcomes;
}

// Judges the result and its matte as one unit: a protected path of either refuses both. Protection
// is tested before existence, so a protected file that also exists is reported as protected.
bool TemplateProcessor::MayWrite(std::size_t d, const wxString& resultName,
                                 TemplateOutcome& outcome) const
{
    const wxString mattePath = MattePathOf(request, designs[d], resultName);
    for (const wxString& path : {outcome.resultPath, mattePath}) {
        if (path.empty())
            continue;
        wxString protectedAs = request.protectedFiles.Why(path);
        // What an earlier template of this run wrote there is no file of the
        // templates folder: the later unit replaces it.
        if (!protectedAs.empty() && written.Contains(path))
            protectedAs.clear();
        if (!protectedAs.empty()) {
            // The result is tried first, so this is true when the matte's path alone is the
            // obstacle. The kind is not touched: the outcome stays Failed, now with a reason.
            outcome.matteFailed = path == mattePath;
            outcome.reason = wxString::Format("not written: %s\"%s\" is %s",
                                              outcome.matteFailed ? "its matte " : "", path,
                                              protectedAs);
            outcome.code = kProtectedCode;
            return false;
        }
    }
    const auto there = [this](const wxString& path) {
        return existing.count(path.ToStdWstring()) > 0;
    };
    // A unit is skipped when nothing of it is lacking. If the result is there but its wanted matte
    // is not, both are written again.
    if (there(outcome.resultPath) && (mattePath.empty() || there(mattePath))) {
        outcome.kind = TemplateOutcome::Skipped;
        outcome.existed = true;
        outcome.reason = "the result exists";
        outcome.code = kExistsCode;
        return false;
    }
    return true;
}

bool TemplateProcessor::BeginUnit(std::size_t d, const wxString& resultName,
                                  const wxImage& result, const wxImage& matte,
                                  TemplateOutcome& outcome, UnfinishedUnit& unit) const
{
    // "a/b/x.png" splits into the subfolder "a/b" and the name "x.png"; a name without a slash
    // gives an empty subfolder and itself.
    const wxString below = resultName.BeforeLast('/');
    const wxString name = resultName.AfterLast('/');
    const DesignFolders& folder = folders[d];
    PendingSave resultSave;
    wxString reason;
    if (!folder.results) {
        outcome.reason = folder.resultsUnopened.reason;
        outcome.code = folder.resultsUnopened.code;
        return false;
    }
    const auto into = folder.results->Below(below, true, reason);
    const int unopened = errno;  // kept before anything else may set it
    if (!into || !resultSave.Begin(result, into, name, reason, request.png, request.jpegQuality)) {
        outcome.reason = reason;
        // `into` tells which step failed: null means the folder could not be opened, so the saved
        // errno applies; otherwise the save has its own error.
        outcome.code = into ? SaveCode(resultSave.Error()) : ErrorCode(unopened);
        return false;
    }
    // The result goes in before the matte, the order UnfinishedUnit promises.
    unit.saves.push_back(std::move(resultSave));
    if (!matte.IsOk())
        return true;
    // Set ahead so that each failure return below blames the matte; cleared once its save has
    // begun.
    outcome.matteFailed = true;
    if (!folder.mattes) {
        outcome.reason = folder.mattesUnopened.reason;
        outcome.code = folder.mattesUnopened.code;
        return false;
    }
    // The matte's name is the whole result name with ".png" added: "x.jpg" gives "x.jpg.png".
    PendingSave matteSave;
    const auto matteInto = folder.mattes->Below(below, true, reason);
    const int matteUnopened = errno;
    if (!matteInto || !matteSave.Begin(matte, matteInto, name + ".png", reason, request.png,
                                       kDefaultJpegQuality)) {
        // Neither is written: the result is dropped unfinished.
        outcome.code = matteInto ? SaveCode(matteSave.Error()) : ErrorCode(matteUnopened);
        outcome.reason = wxString::Format("its matte \"%s\" was not written: %s",
                                          MattePathOf(request, designs[d], resultName), reason);
        return false;
    }
    outcome.matteFailed = false;
    unit.saves.push_back(std::move(matteSave));
    return true;
}

void TemplateProcessor::Compose(const wxString& sharedPath, const wxString& resultName,
                                const std::vector<bool>* withDesigns,
                                std::vector<TemplateOutcome>& outcomes,
                                std::vector<UnfinishedUnit>& unfinished)
{
    const auto start = std::chrono::steady_clock::now();
    auto since = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
            .count();
    };
    // Turning a wxString into a file name caches the conversion inside the
    // string; a copy keeps threads that share the caller's string apart.
    const wxString templatePath(sharedPath.wc_str());
    std::vector<std::size_t> runWith;
    for (std::size_t d = 0; d < designs.size(); ++d)
        if (Wanted(withDesigns, d))
            runWith.push_back(d);
    if (runWith.empty())
        return;
    // Stands for the whole template in the outcomes that are not split by design.
    const wxString firstResult = ResultPath(designs[runWith[0]].resultsFolder, resultName);
    if (HasDbExtension(templatePath) || HasDbExtension(firstResult)) {
        outcomes.push_back(ForEveryDesign(TemplateOutcome::Skipped, firstResult, wxString(), kDbCode));
        return;
    }
    // Checked before any work: a results folder may be a templates folder.
    std::vector<std::size_t> toWrite;  // into `outcomes`
    for (const std::size_t d : runWith) {
        TemplateOutcome outcome;
        outcome.design = d;
        outcome.resultPath = ResultPath(designs[d].resultsFolder, resultName);
        // The size before the push is the index this outcome is about to get. With three designs
        // and the second refused, `toWrite` holds 0 and 2.
        if (MayWrite(d, resultName, outcome))
            toWrite.push_back(outcomes.size());
        outcomes.push_back(outcome);
    }
    // With every design refused or skipped, the template is not even loaded.
    if (toWrite.empty())
        return;
    wxImage tmpl;
    wxString reason;
    std::string code;
    if (!LoadImageFile(templatePath, tmpl, reason, code)) {
        // Only the refused designs have something of their own to say.
        outcomes.erase(std::remove_if(outcomes.begin(), outcomes.end(),
                                      [](const TemplateOutcome& o) { return o.reason.empty(); }),
                       outcomes.end());
        // One failure replaces the erased outcomes, since the cause is the same for each.
        // `toWrite` no longer matches after the erase, so nothing may use it from here.
        outcomes.push_back(ForEveryDesign(TemplateOutcome::Failed, firstResult, reason, code));
        outcomes.back().milliseconds = since(start);
        return;
    }
    const double loading = since(start);
    for (std::size_t i = 0; i < toWrite.size(); ++i) {
        const auto begun = std::chrono::steady_clock::now();
        // The reference stays valid because `outcomes` does not grow in this loop.
        TemplateOutcome& outcome = outcomes[toWrite[i]];
        const std::size_t d = outcome.design;
        const bool wantsMatte = !MattePathOf(request, designs[d], resultName).empty();
        wxImage result, matte;
        // An unwanted matte stays an invalid image, which is how BeginUnit knows to write the
        // result alone.
        placed[d].Compose(tmpl, result, &outcome.placement, wantsMatte ? &matte : nullptr);
        if (i + 1 == toWrite.size())
            tmpl = wxImage();  // its memory serves the last encoder
        UnfinishedUnit unit;
        unit.outcome = toWrite[i];
        // A placement gives no image only when it could not have the memory.
        if (!result.IsOk() || (wantsMatte && !matte.IsOk())) {
            outcome.reason = kNoMemoryToCompose;
            outcome.code = kNoMemoryCode;
        } else if (BeginUnit(d, resultName, result, matte, outcome, unit)) {
            unfinished.push_back(std::move(unit));
        }
        // The time to its files written; the sync and the renames come after.
        outcome.milliseconds = loading + since(begun);
    }
}
