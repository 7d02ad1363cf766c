#include "compose/batch_run.h"

#include <wx/image.h>

#include "compose/compose.h"
#include "compose/results_folder.h"
#include "compose/safe_save.h"
#include "imagefile/image_loading.h"

TemplateProcessor::TemplateProcessor(const wxImage& picture, const BatchTarget& target)
    : background(BackgroundOf(picture)), target(target)
{
}

TemplateOutcome TemplateProcessor::Process(const wxString& templatePath)
{
    TemplateOutcome outcome;
    outcome.outputPath = OutputPath(target.resultsFolder, templatePath);
    if (HasDbExtension(templatePath) || HasDbExtension(outcome.outputPath)) {
        outcome.kind = TemplateOutcome::Skipped;
        return outcome;
    }
    // Checked before any work: the results folder may be the templates folder.
    if (target.templates.Contains(outcome.outputPath)) {
        outcome.reason = wxString::Format("not written: \"%s\" is a template", outcome.outputPath);
        return outcome;
    }
    wxImage tmpl;
    if (!LoadImageFile(templatePath, tmpl, outcome.reason))
        return outcome;
    wxImage result;
    ComposeImage(tmpl, result, background);
    if (!result.IsOk()) {
        outcome.reason = "it could not be composed (out of memory?)";
        return outcome;
    }
    if (!SaveImageSafely(result, outcome.outputPath, outcome.reason))
        return outcome;
    outcome.kind = TemplateOutcome::Written;
    return outcome;
}

BatchReport RunBatch(const wxImage& background, const wxArrayString& ticked,
                     const wxArrayString& allTemplates, const wxString& resultsFolder,
                     BatchProgress& progress)
{
    BatchReport report;
    const BatchTarget target{resultsFolder, ProtectedFiles(allTemplates)};
    TemplateProcessor processor(background, target);
    const int count = static_cast<int>(ticked.size());
    for (int k = 0; k < count; ++k) {
        if (!progress.Step(k + 1, count)) {
            report.cancelled = true;
            break;
        }
        const TemplateOutcome outcome = processor.Process(ticked[k]);
        switch (outcome.kind) {
        case TemplateOutcome::Written:
            ++report.written;
            break;
        case TemplateOutcome::Skipped:
            ++report.skipped;
            break;
        case TemplateOutcome::Failed:
            report.failures.push_back({ticked[k], outcome.reason});
            break;
        }
    }
    return report;
}

wxString DescribeFailures(const std::vector<BatchFailure>& failures, std::size_t maxListed)
{
    wxString text = failures.size() == 1 ? wxString("One template gave no result:\n")
                                         : wxString::Format("%zu templates gave no result:\n",
                                                            failures.size());
    for (std::size_t i = 0; i < failures.size() && i < maxListed; ++i)
        text += wxString::Format("\n%s: %s.", failures[i].templatePath, failures[i].reason);
    if (failures.size() > maxListed)
        text += wxString::Format("\n\nand %zu more.", failures.size() - maxListed);
    return text;
}
