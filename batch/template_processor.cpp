#include "batch/template_processor.h"

#include <wx/image.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

#include "batch/results_folder.h"
#include "batch/written_files.h"
#include "imagefile/image_loading.h"
#include "imagefile/reason_codes.h"

namespace {
const char* const kNoMemory = "there is not enough memory for it";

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
}  // namespace

TemplateProcessor::TemplateProcessor(const std::vector<PlacedDesign>& placed,
                                     const std::vector<Design>& designs,
                                     const std::vector<std::shared_ptr<const ResultsRoot>>& folders,
                                     const std::vector<UnopenedFolder>& unopened,
                                     const BatchRequest& request, WrittenFiles& written,
                                     const std::unordered_set<std::wstring>& existing)
    : placed(placed), designs(designs), folders(folders), unopened(unopened),
      request(request), written(written), existing(existing)
{
}

bool TemplateProcessor::MayWriteMatte(const wxString& path, wxString& reason) const
{
    wxString protectedAs = request.protectedFiles.Why(path);
    if (!protectedAs.empty() && written.Contains(path))
        protectedAs.clear();
    if (!protectedAs.empty())
        reason = wxString::Format("not written: its matte \"%s\" is %s", path, protectedAs);
    return protectedAs.empty();
}

bool TemplateProcessor::BeginMatte(const wxImage& matte, const Design& design,
                                   const wxString& resultName, PendingSave& save,
                                   wxString& reason) const
{
    // Opened as named for each matte, then written beneath it as results are.
    const std::shared_ptr<const ResultsRoot> root = ResultsRoot::Open(design.matteFolder, reason);
    const std::shared_ptr<const ResultsRoot> folder =
        root ? root->Below(resultName.BeforeLast('/'), true, reason) : nullptr;
    return folder && save.Begin(matte, folder, resultName.AfterLast('/') + ".png", reason,
                                request.png, kDefaultJpegQuality);
}

std::vector<TemplateOutcome> TemplateProcessor::Process(const wxString& templatePath,
                                                        const wxString& resultName,
                                                        std::vector<UnfinishedResult>& unfinished)
{
    std::vector<TemplateOutcome> outcomes;
    unfinished.clear();
    try {
        Compose(templatePath, resultName, outcomes, unfinished);
    } catch (const std::bad_alloc&) {
        if (outcomes.empty())
            outcomes.push_back(ForEveryDesign(TemplateOutcome::Failed,
                                              ResultPath(designs[0].resultsFolder, resultName),
                                              wxString(), std::string()));
        // Those still failed without a reason, and not written, were not finished.
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            if (outcomes[i].kind == TemplateOutcome::Failed && outcomes[i].reason.empty() &&
                std::none_of(unfinished.begin(), unfinished.end(),
                             [i](const UnfinishedResult& u) { return u.outcome == i; }))
            {
                outcomes[i].reason = kNoMemory;
                outcomes[i].code = "ENOMEM";
            }
    }
    return outcomes;
}

void TemplateProcessor::Compose(const wxString& sharedPath, const wxString& resultName,
                                std::vector<TemplateOutcome>& outcomes,
                                std::vector<UnfinishedResult>& unfinished)
{
    const auto start = std::chrono::steady_clock::now();
    auto since = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
            .count();
    };
    // Turning a wxString into a file name caches the conversion inside the
    // string; a copy keeps threads that share the caller's string apart.
    const wxString templatePath(sharedPath.wc_str());
    const wxString firstResult = ResultPath(designs[0].resultsFolder, resultName);
    if (HasDbExtension(templatePath) || HasDbExtension(firstResult)) {
        outcomes.push_back(ForEveryDesign(TemplateOutcome::Skipped, firstResult, wxString(), "db"));
        return;
    }
    // Checked before any work: a results folder may be a templates folder.
    std::vector<std::size_t> toWrite;
    for (std::size_t d = 0; d < designs.size(); ++d) {
        TemplateOutcome outcome;
        outcome.design = d;
        outcome.resultPath = ResultPath(designs[d].resultsFolder, resultName);
        wxString protectedAs = request.protectedFiles.Why(outcome.resultPath);
        // What an earlier template of this run wrote there is no file of the
        // templates folder: the later result replaces it.
        if (!protectedAs.empty() && written.Contains(outcome.resultPath))
            protectedAs.clear();
        if (!protectedAs.empty()) {
            outcome.reason =
                wxString::Format("not written: \"%s\" is %s", outcome.resultPath, protectedAs);
            outcome.code = "protected";
        } else if (existing.count(outcome.resultPath.ToStdWstring()) > 0) {
            outcome.kind = TemplateOutcome::Skipped;
            outcome.existed = true;
            outcome.reason = "the result exists";
            outcome.code = "exists";
        } else {
            toWrite.push_back(d);
        }
        outcomes.push_back(outcome);
    }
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
        outcomes.push_back(ForEveryDesign(TemplateOutcome::Failed, firstResult, reason, code));
        outcomes.back().milliseconds = since(start);
        return;
    }
    const double loading = since(start);
    for (std::size_t i = 0; i < toWrite.size(); ++i) {
        const auto begun = std::chrono::steady_clock::now();
        TemplateOutcome& outcome = outcomes[toWrite[i]];
        wxImage result, matte;
        const Design& design = designs[toWrite[i]];
        const bool wantsMatte =
            request.screen.matte != Matte::None && !design.matteFolder.empty();
        // The result's name with ".png" added, in a folder of no results.
        const wxString mattePath =
            wantsMatte ? ResultPath(design.matteFolder, resultName) + ".png" : wxString();
        placed[toWrite[i]].Compose(tmpl, result, &outcome.placement,
                                   wantsMatte ? &matte : nullptr);
        outcome.note = outcome.placement.Note();
        if (i + 1 == toWrite.size())
            tmpl = wxImage();  // its memory serves the last encoder
        if (!result.IsOk() || (wantsMatte && !matte.IsOk())) {
            outcome.reason = kNoMemory;
            outcome.code = "ENOMEM";
        } else if (!folders[toWrite[i]]) {
            outcome.reason = unopened[toWrite[i]].reason;
            outcome.code = unopened[toWrite[i]].code;
        } else if (const auto folder = folders[toWrite[i]]->Below(
                       resultName.BeforeLast('/'), true, outcome.reason);
                   !folder) {
            outcome.code = ErrorCode(errno);
        } else if (!wantsMatte || MayWriteMatte(mattePath, outcome.reason)) {
            PendingSave save;
            if (save.Begin(result, folder, resultName.AfterLast('/'), outcome.reason, request.png,
                           request.jpegQuality))
                unfinished.push_back({toWrite[i], std::move(save)});
            else
                outcome.code = save.Error() != 0 ? ErrorCode(save.Error()) : kUnsupportedCode;
            if (wantsMatte && outcome.reason.empty()) {
                PendingSave matteSave;
                wxString reason;
                if (BeginMatte(matte, design, resultName, matteSave, reason)) {
                    outcome.mattePath = mattePath;
                    unfinished.push_back({toWrite[i], std::move(matteSave), true});
                } else {
                    // Neither is written: the result is dropped unfinished.
                    unfinished.pop_back();
                    outcome.reason = wxString::Format("its matte \"%s\" was not written: %s",
                                                      mattePath, reason);
                    outcome.code = matteSave.Error() != 0 ? ErrorCode(matteSave.Error())
                                                          : kUnsupportedCode;
                }
            }
        }
        // The time to its file written; the sync and the rename come after.
        outcome.milliseconds = loading + since(begun);
    }
}
