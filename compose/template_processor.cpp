#include "compose/template_processor.h"

#include <wx/image.h>

#include <new>

#include "compose/compose.h"
#include "compose/results_folder.h"
#include "imagefile/image_loading.h"

TemplateProcessor::TemplateProcessor(const StretchedBackground& background,
                                     const BatchRequest& request)
    : background(background), request(request)
{
}

TemplateOutcome TemplateProcessor::Process(const wxString& templatePath)
{
    try {
        return Compose(templatePath);
    } catch (const std::bad_alloc&) {
        TemplateOutcome outcome;
        outcome.outputPath = OutputPath(request.resultsFolder, templatePath);
        outcome.reason = "there is not enough memory for it";
        return outcome;
    }
}

TemplateOutcome TemplateProcessor::Compose(const wxString& sharedPath)
{
    // Turning a wxString into a file name caches the conversion inside the
    // string; a copy keeps threads that share the caller's string apart.
    const wxString templatePath(sharedPath.wc_str());
    TemplateOutcome outcome;
    outcome.outputPath = OutputPath(request.resultsFolder, templatePath);
    if (HasDbExtension(templatePath) || HasDbExtension(outcome.outputPath)) {
        outcome.kind = TemplateOutcome::Skipped;
        return outcome;
    }
    // Checked before any work: the results folder may be a templates folder.
    const wxString protectedAs = request.protectedFiles.Why(outcome.outputPath);
    if (!protectedAs.empty()) {
        outcome.reason = wxString::Format("not written: \"%s\" is %s", outcome.outputPath, protectedAs);
        return outcome;
    }
    wxImage tmpl;
    if (!LoadImageFile(templatePath, tmpl, outcome.reason))
        return outcome;
    wxImage result;
    ComposeImage(tmpl, result, background);
    tmpl = wxImage();  // its memory serves the encoder
    if (!result.IsOk()) {
        outcome.reason = "there is not enough memory for it";
        return outcome;
    }
    if (!SaveImageSafely(result, outcome.outputPath, outcome.reason, request.png))
        return outcome;
    outcome.kind = TemplateOutcome::Written;
    return outcome;
}
