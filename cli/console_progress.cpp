/*
 * Turns the callbacks of a batch run into console lines, and into JSON lines when a JsonReport is
 * given. Step records the step number of a template index and starts its progress line; Done looks
 * that number up again, tallies failed and skipped results, and passes the outcome on to the
 * reports. Step and Wait return false once an ending signal has arrived.
 */
#include "cli/console_progress.h"

#include <wx/filename.h>

#include "batch/results_folder.h"
#include "cli/design_list.h"
#include "save/ending_signals.h"

namespace {
// The name a template goes by on the progress line: its path below the folder.
wxString NameBelow(const wxString& folder, const wxString& path)
{
    // Relies on path beginning with folder: "/in" taken from "/in/a/b.png" leaves "/a/b.png", and
    // the loop then drops the leading separator.
    wxString name = path.Mid(folder.length());
    while (!name.empty() && wxFileName::IsPathSeparator(name[0]))
        name.erase(0, 1);
    return name;
}
}  // namespace

// The folder, request and names are kept by reference and must outlive this object; stepOf gets
// its size here, so the request's templates must not grow later.
ConsoleProgress::ConsoleProgress(ConsoleReport& report, JsonReport* json, const wxString& folder,
                                 const BatchRequest& request, const wxArrayString& templateNames)
    : report(report),
      json(json),
      folder(folder),
      request(request),
      templateNames(templateNames),
      stepOf(request.templates.size(), 0)
{
}

bool ConsoleProgress::Step(std::size_t index, int step, int count)
{
    if (StoppingSignal() != 0)
        return false;
    stepOf[index] = step;
    report.Begin(step, count, NameBelow(folder, request.templates[index]));
    return true;
}

bool ConsoleProgress::Wait()
{
    report.Tick();
    return StoppingSignal() == 0;
}

void ConsoleProgress::Done(std::size_t index, const TemplateOutcome& outcome)
{
    if (outcome.kind == TemplateOutcome::NotBegun)
        return;
    // A template that never got through Step passes 0, which leaves the finished count as it was.
    report.Finished(stepOf[index]);
    // Counted as JSON counts them: one for each design it speaks for.
    const std::size_t results =
        outcome.design == TemplateOutcome::kEveryDesign ? DesignsOf(index).size() : 1;
    // A failure that speaks for all three designs of a template adds 3, one tied to a single
    // design adds 1.
    if (outcome.kind == TemplateOutcome::Failed)
        failedResults += results;
    else if (outcome.kind == TemplateOutcome::Skipped && !outcome.existed)
        skippedResults += results;
    if (json)
        SayInJson(index, outcome);
    const wxString& path = request.templates[index];
    // The range test also keeps an outcome that names no single design from indexing the list
    // below.
    if (request.designs.size() < 2 || outcome.design >= request.designs.size() ||
        outcome.kind != TemplateOutcome::Failed) {
        report.Done(path, outcome);
        return;
    }
    // One design's result failed: the others may not have.
    TemplateOutcome named = outcome;
    named.reason = "with " + request.designs[outcome.design].path + ": " + outcome.reason;
    report.Done(path, named);
}

std::vector<std::size_t> ConsoleProgress::DesignsOf(std::size_t index) const
{
    std::vector<std::size_t> with;
    for (std::size_t d = 0; d < request.designs.size(); ++d)
        if (request.designsOf.empty() || request.designsOf[index][d])
            with.push_back(d);
    return with;
}

void ConsoleProgress::SayInJson(std::size_t index, const TemplateOutcome& outcome)
{
    const wxString& path = request.templates[index];
    if (outcome.design != TemplateOutcome::kEveryDesign) {
        const Design& design = request.designs[outcome.design];
        json->Outcome(path, design.path, {templateNames[index], DesignName(design)}, outcome);
        return;
    }
    for (const std::size_t d : DesignsOf(index)) {
        const Design& design = request.designs[d];
        TemplateOutcome own = outcome;
        // The shared outcome has one path, so each copy gets the path in its own design's folder.
        own.resultPath = ResultPath(design.resultsFolder, ResultNameOf(request, index));
        json->Outcome(path, design.path, {templateNames[index], DesignName(design)}, own);
    }
}
