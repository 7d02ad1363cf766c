// quillaro-batch: the batch run of the Go button, from the command line and
// without a display. Every file below the templates folder is composed over
// the background and written into the output folder, on several threads.
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <clocale>
#include <cstdio>

#include "batch/batch_run.h"
#include "batch/memory_reuse.h"
#include "batch/results_folder.h"
#include "batch/worker_count.h"
#include "cli/batch_options.h"
#include "cli/console_report.h"
#include "cli/design_list.h"
#include "cli/json_report.h"
#include "cli/template_plan.h"
#include "imagefile/assert_logging.h"
#include "imagefile/file_names.h"
#include "imagefile/image_formats.h"
#include "imagefile/image_loading.h"

namespace {
enum ExitStatus { AllWritten = 0, SomeFailed = 1, Unusable = 2 };

// The name a template goes by on the progress line: its path below the folder.
wxString NameBelow(const wxString& folder, const wxString& path)
{
    wxString name = path.Mid(folder.length());
    while (!name.empty() && wxFileName::IsPathSeparator(name[0]))
        name.erase(0, 1);
    return name;
}

// Shows the run on the terminal as it goes, and with --json on standard
// output too.
class ConsoleProgress : public BatchProgress {
public:
    ConsoleProgress(ConsoleReport& report, JsonReport* json, const wxString& folder,
                    const BatchRequest& request)
        : report(report), json(json), folder(folder), request(request)
    {
    }
    bool Step(int step, int) override
    {
        report.Begin(step, NameBelow(folder, request.templates[step - 1]));
        return true;
    }
    void Done(std::size_t index, const TemplateOutcome& outcome) override
    {
        const wxString& path = request.templates[index];
        const std::vector<Design>& designs = request.designs;
        if (json) {
            if (outcome.design != TemplateOutcome::kEveryDesign)
                json->Outcome(path, designs[outcome.design].path, outcome);
            else if (outcome.kind != TemplateOutcome::NotBegun)
                for (const Design& design : designs) {  // one line each
                    TemplateOutcome own = outcome;
                    own.outputPath = ResultPath(design.resultsFolder, ResultNameOf(request, index));
                    json->Outcome(path, design.path, own);
                }
        }
        if (designs.size() < 2 || outcome.design >= designs.size() ||
            outcome.kind != TemplateOutcome::Failed) {
            report.Done(path, outcome);
            return;
        }
        // One design's result failed: the others may not have.
        TemplateOutcome named = outcome;
        named.reason = "with " + designs[outcome.design].path + ": " + outcome.reason;
        report.Done(path, named);
    }

private:
    ConsoleReport& report;
    JsonReport* json;
    const wxString& folder;
    const BatchRequest& request;
};

bool CheckFolders(const BatchOptions& options)
{
    bool usable = true;
    if (!options.templates.empty() && !wxFileName::DirExists(options.templates)) {
        ReportError(wxString::Format("the templates folder \"%s\" %s", options.templates,
                                     WhyNoFolder(options.templates)));
        usable = false;
    }
    if (!IsResultsFolder(options.output)) {
        ReportError(wxString::Format("the output folder \"%s\" %s", options.output,
                                     WhyNoFolder(options.output)));
        usable = false;
    } else if (!options.dryRun && !wxFileName::IsDirWritable(options.output)) {
        ReportError(wxString::Format("the output folder \"%s\" is not writable",
                                     options.output));
        usable = false;
    }
    return usable;
}

// --dry-run: each result the run would write, and the parts' sizes.
int DryRun(const BatchOptions& options, const BatchRequest& request,
           const std::vector<std::size_t>& partSizes, std::size_t unreadableFolders)
{
    JsonReport json;
    std::size_t results = 0;
    for (std::size_t i = 0; i < request.templates.size(); ++i) {
        const wxString& path = request.templates[i];
        for (const Design& design : request.designs) {
            const wxString output = ResultPath(design.resultsFolder, ResultNameOf(request, i));
            if (HasDbExtension(path) || HasDbExtension(output) ||
                (options.skipExisting && wxFileExists(output)))
                continue;
            const wxString protectedAs = request.protectedFiles.Why(output);
            if (!protectedAs.empty()) {
                ReportError(wxString::Format("%s: would not be written: \"%s\" is %s", path,
                                             output, protectedAs));
                continue;
            }
            ++results;
            if (options.json)
                json.Result(path, design.path, output, "planned", wxString(), 0, 0);
            else
                std::fputs((PrintableText(path) + "\t" + PrintableText(output) + "\n").utf8_str(),
                           stdout);
        }
    }
    if (options.json)
        json.Summary(request.workers, int(unreadableFolders), 0);
    if (!options.quiet) {
        for (std::size_t k = 0; k < partSizes.size(); ++k)
            ReportError(wxString::Format("part %zu/%zu: %zu templates%s", k + 1, partSizes.size(),
                                         partSizes[k],
                                         k + 1 == options.shard.index ? " (this run)" : ""));
        ReportError(wxString::Format("would write %zu results with %d workers; nothing written",
                                     results, request.workers));
    }
    return unreadableFolders > 0 ? SomeFailed : AllWritten;
}

int Run(const BatchOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    RegisterImageHandlers();  // once, before any worker reads the handler list
    if (!CheckFolders(options))
        return Unusable;
    std::vector<Design> designs;
    wxString reason;
    if (!ListDesigns(options.backgrounds, options.output, designs, reason)) {
        ReportError(reason);
        return Unusable;
    }
    TemplateSource source;
    source.folder = options.templates;
    source.listFile = options.templatesFrom;
    source.nullSeparated = options.nullSeparated;
    source.keepFolders = options.keepFolders;
    source.shard = options.shard;
    TemplatePlan plan;
    if (!PlanTemplates(source, plan, reason)) {
        ReportError(reason);
        return Unusable;
    }
    BatchRequest request;
    request.templates = plan.templates;
    if (options.keepFolders)
        request.resultNames = plan.resultNames;
    request.protectedFiles = plan.protectedFiles;
    for (const Design& design : designs)
        request.protectedFiles.AddFile(design.path, "the background picture");
    request.designs = designs;
    request.placement = options.placement;
    request.png = options.png;
    request.skipExisting = options.skipExisting;
    request.workers = options.jobs > 0 ? options.jobs : DefaultWorkers(request.templates);
    if (options.dryRun) {
        for (const wxString& folder : plan.unreadableFolders)
            ReportError(folder + ": the folder cannot be read, so its templates are missing");
        return DryRun(options, request, plan.partSizes, plan.unreadableFolders.size());
    }
    // Every design is read before anything is written.
    std::vector<wxImage> pictures(designs.size());
    for (std::size_t d = 0; d < designs.size(); ++d) {
        if (!LoadImageFile(designs[d].path, pictures[d], reason)) {
            ReportError(wxString::Format("cannot use the background \"%s\": %s", designs[d].path,
                                         reason));
            return Unusable;
        }
        request.designs[d].picture = &pictures[d];
    }
    if (!MakeDesignFolders(designs, reason)) {
        ReportError(reason);
        return Unusable;
    }
    ConsoleReport report(static_cast<int>(request.templates.size()), options.quiet);
    for (const wxString& folder : plan.unreadableFolders)
        report.Unreadable(folder);
    JsonReport json;
    ConsoleProgress progress(report, options.json ? &json : nullptr, options.templates, request);
    const BatchReport run = RunBatch(request, progress);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.json)
        json.Summary(request.workers, int(plan.unreadableFolders.size()), seconds);
    report.Finish(run, plan.unreadableFolders.size(), seconds);
    return run.failures.empty() && plan.unreadableFolders.empty() ? AllWritten : SomeFailed;
}
}  // namespace

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    std::setlocale(LC_CTYPE, "");  // messages in the user's encoding
    UseByteExactFileNames();       // file names as their bytes, whatever that is
    // Only the base library's start: no window system, so no display is needed.
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        ReportError("cannot start the image library");
        return Unusable;
    }
    // Every failure reaches the user as one of our own lines, naming the file
    // and the reason; the library's log would repeat them, or add its debug
    // chatter, and from worker threads only once the run is over. A failed
    // toolkit check goes to that log too, rather than to standard error in the
    // middle of a line.
    LogAssertsAsErrors();
    wxLog::DontCreateOnDemand();
    delete wxLog::SetActiveTarget(nullptr);
    BatchOptions options;
    switch (ParseBatchOptions(argc, argv, options)) {
    case ParseOutcome::Answered:
        return AllWritten;
    case ParseOutcome::BadUsage:
        return Unusable;
    case ParseOutcome::Run:
        break;
    }
    return Run(options);
}
