#include "batch/template_processor.h"

#include <wx/image.h>

#include <algorithm>
#include <new>

#include "batch/results_folder.h"
#include "batch/written_files.h"
#include "imagefile/image_loading.h"

namespace {
const char* const kNoMemory = "there is not enough memory for it";

TemplateOutcome ForEveryDesign(TemplateOutcome::Kind kind, const wxString& outputPath,
                               const wxString& reason = wxString())
{
    TemplateOutcome outcome;
    outcome.kind = kind;
    outcome.outputPath = outputPath;
    outcome.reason = reason;
    return outcome;
}
}  // namespace

TemplateProcessor::TemplateProcessor(const std::vector<PlacedDesign>& placed,
                                     const std::vector<Design>& designs,
                                     const BatchRequest& request, WrittenFiles& written)
    : placed(placed), designs(designs), request(request), written(written)
{
}

std::vector<TemplateOutcome> TemplateProcessor::Process(const wxString& templatePath,
                                                        std::vector<UnfinishedResult>& unfinished)
{
    std::vector<TemplateOutcome> outcomes;
    unfinished.clear();
    try {
        Compose(templatePath, outcomes, unfinished);
    } catch (const std::bad_alloc&) {
        if (outcomes.empty())
            outcomes.push_back(ForEveryDesign(
                TemplateOutcome::Failed, OutputPath(designs[0].resultsFolder, templatePath)));
        // Those still failed without a reason, and not written, were not finished.
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            if (outcomes[i].kind == TemplateOutcome::Failed && outcomes[i].reason.empty() &&
                std::none_of(unfinished.begin(), unfinished.end(),
                             [i](const UnfinishedResult& u) { return u.outcome == i; }))
                outcomes[i].reason = kNoMemory;
    }
    return outcomes;
}

void TemplateProcessor::Compose(const wxString& sharedPath, std::vector<TemplateOutcome>& outcomes,
                                std::vector<UnfinishedResult>& unfinished)
{
    // Turning a wxString into a file name caches the conversion inside the
    // string; a copy keeps threads that share the caller's string apart.
    const wxString templatePath(sharedPath.wc_str());
    const wxString firstOutput = OutputPath(designs[0].resultsFolder, templatePath);
    if (HasDbExtension(templatePath) || HasDbExtension(firstOutput)) {
        outcomes.push_back(ForEveryDesign(TemplateOutcome::Skipped, firstOutput));
        return;
    }
    // Checked before any work: a results folder may be a templates folder.
    std::vector<std::size_t> toWrite;
    for (std::size_t d = 0; d < designs.size(); ++d) {
        TemplateOutcome outcome;
        outcome.design = d;
        outcome.outputPath = OutputPath(designs[d].resultsFolder, templatePath);
        wxString protectedAs = request.protectedFiles.Why(outcome.outputPath);
        // What an earlier template of this run wrote there is no file of the
        // templates folder: the later result replaces it.
        if (!protectedAs.empty() && written.Contains(outcome.outputPath))
            protectedAs.clear();
        if (protectedAs.empty())
            toWrite.push_back(d);
        else
            outcome.reason =
                wxString::Format("not written: \"%s\" is %s", outcome.outputPath, protectedAs);
        outcomes.push_back(outcome);
    }
    if (toWrite.empty())
        return;
    wxImage tmpl;
    wxString reason;
    if (!LoadImageFile(templatePath, tmpl, reason)) {
        // Only the refused designs have something of their own to say.
        outcomes.erase(std::remove_if(outcomes.begin(), outcomes.end(),
                                      [](const TemplateOutcome& o) { return o.reason.empty(); }),
                       outcomes.end());
        outcomes.push_back(ForEveryDesign(TemplateOutcome::Failed, firstOutput, reason));
        return;
    }
    for (std::size_t i = 0; i < toWrite.size(); ++i) {
        TemplateOutcome& outcome = outcomes[toWrite[i]];
        wxImage result;
        placed[toWrite[i]].Compose(tmpl, result, &outcome.note);
        if (i + 1 == toWrite.size())
            tmpl = wxImage();  // its memory serves the last encoder
        if (!result.IsOk()) {
            outcome.reason = kNoMemory;
            continue;
        }
        PendingSave save;
        if (save.Begin(result, outcome.outputPath, outcome.reason, request.png,
                       request.jpegQuality))
            unfinished.push_back({toWrite[i], std::move(save)});
    }
}
