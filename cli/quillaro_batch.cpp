// quillaro-batch: the batch run of the Go button, from the command line and
// without a display. Every file below the templates folder is composed over
// the background and written into the output folder, on several threads.
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <thread>

#include "batch/batch_run.h"
#include "batch/design_memory.h"
#include "batch/memory_reuse.h"
#include "batch/results_folder.h"
#include "batch/worker_count.h"
#include "cli/batch_options.h"
#include "cli/console_report.h"
#include "cli/design_list.h"
#include "cli/json_report.h"
#include "cli/template_plan.h"
#include "imagefile/assert_logging.h"
#include "imagefile/declared_size.h"
#include "imagefile/file_names.h"
#include "imagefile/image_formats.h"
#include "imagefile/image_loading.h"
#include "save/ending_signals.h"
#include "templates/template_files.h"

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
// output too. With designs taken in turns the
// templates are gone through once a turn: the steps go on counting, and what
// a template says for every design is said once, unless a later turn finds
// something else.
class ConsoleProgress : public BatchProgress {
public:
    ConsoleProgress(ConsoleReport& report, JsonReport* json, const wxString& folder,
                    const BatchRequest& request, std::size_t designCount)
        : report(report),
          json(json),
          folder(folder),
          request(request),
          templates(request.templates),
          designCount(designCount),
          said(templates.size())
    {
    }
    // The turn that RunBatch goes through next, with its designs.
    void Turn(int number, const std::vector<Design>& turnDesigns)
    {
        turn = number;
        designs = &turnDesigns;
        repeatedSkips = 0;
        repeatedFailures.clear();
    }
    // Adds what a turn did to `total`, less what was said in an earlier turn.
    void AddTurn(const BatchReport& done, BatchReport& total)
    {
        total.written += done.written;
        total.skipped += done.skipped - repeatedSkips;
        total.existing += done.existing;
        total.cancelled = total.cancelled || done.cancelled;
        for (const BatchFailure& failure : done.failures) {
            const auto repeated = std::find_if(
                repeatedFailures.begin(), repeatedFailures.end(), [&](const BatchFailure& r) {
                    return r.templatePath == failure.templatePath && r.reason == failure.reason;
                });
            if (repeated != repeatedFailures.end())
                repeatedFailures.erase(repeated);
            else
                total.failures.push_back(failure);
        }
        total.replacements.insert(total.replacements.end(), done.replacements.begin(),
                                  done.replacements.end());
    }
    bool Step(int step, int) override
    {
        const int count = int(templates.size());
        report.Begin(turn * count + step, NameBelow(folder, templates[step - 1]));
        return true;
    }
    void Done(std::size_t index, const TemplateOutcome& outcome) override
    {
        if (json)
            SayInJson(index, outcome);
        if (outcome.design == TemplateOutcome::kEveryDesign) {
            const wxString what = wxString::Format("%d %s", int(outcome.kind), outcome.reason);
            if (turn > 0 && said[index] == what) {
                if (outcome.kind == TemplateOutcome::Skipped)
                    ++repeatedSkips;
                else if (outcome.kind == TemplateOutcome::Failed)
                    repeatedFailures.push_back({templates[index], outcome.reason});
                return;
            }
            said[index] = what;
        }
        if (designCount < 2 || outcome.design >= designs->size() ||
            outcome.kind != TemplateOutcome::Failed) {
            report.Done(templates[index], outcome);
            return;
        }
        // One design's result failed: the others may not have.
        TemplateOutcome named = outcome;
        named.reason = "with " + (*designs)[outcome.design].path + ": " + outcome.reason;
        report.Done(templates[index], named);
    }

private:
    // One line for each design of this turn.
    void SayInJson(std::size_t index, const TemplateOutcome& outcome)
    {
        if (outcome.design != TemplateOutcome::kEveryDesign) {
            json->Outcome(templates[index], (*designs)[outcome.design].path, outcome);
            return;
        }
        if (outcome.kind == TemplateOutcome::NotBegun)
            return;
        for (const Design& design : *designs) {
            TemplateOutcome own = outcome;
            own.outputPath = ResultPath(design.resultsFolder, ResultNameOf(request, index));
            json->Outcome(templates[index], design.path, own);
        }
    }

    ConsoleReport& report;
    JsonReport* json;
    const wxString& folder;
    const BatchRequest& request;
    const wxArrayString& templates;
    const std::size_t designCount;  // in all turns
    int turn = 0;
    const std::vector<Design>* designs = nullptr;
    std::vector<wxString> said;  // what each template said for every design
    // What this turn said again, which the summary counts once.
    int repeatedSkips = 0;
    std::vector<BatchFailure> repeatedFailures;
};

// Reads the designs [begin, end) into `pictures`; false, having said which
// one cannot be used, at the first that does not load.
bool LoadDesigns(const std::vector<Design>& designs, std::size_t begin, std::size_t end,
                 std::vector<wxImage>& pictures)
{
    for (std::size_t d = begin; d < end; ++d) {
        wxString reason;
        if (!LoadImageFile(designs[d].path, pictures[d], reason)) {
            ReportError(wxString::Format("cannot use the background \"%s\": %s", designs[d].path,
                                         reason));
            return false;
        }
    }
    return true;
}

// Where the designs split into turns that fit in memory beside the workers.
std::vector<std::size_t> TurnsOf(const std::vector<Design>& designs,
                                 const wxArrayString& templates, int jobs)
{
    if (designs.size() < 2)
        return {designs.size()};
    std::uint64_t largestTemplate = 0;
    for (const wxString& path : templates)
        largestTemplate = std::max(largestTemplate, DeclaredPixelsOfFile(path));
    const int workers = std::max<int>(
        1, std::min<std::size_t>(templates.size(),
                                 jobs > 0 ? unsigned(jobs) : unsigned(UsableCores())));
    std::vector<std::uint64_t> bytes;
    std::uint64_t largestDesign = 0;
    for (const Design& design : designs) {
        const std::uint64_t pixels = DeclaredPixelsOfFile(design.path);
        largestDesign = std::max(largestDesign, pixels);
        bytes.push_back(BytesPerDesign(pixels, largestTemplate, workers));
    }
    return DesignTurns(bytes, MemoryForDesigns(workers, largestTemplate, largestDesign));
}

// The folder's real path with a '/' at its end; empty when it has none.
std::string RealFolder(const wxString& folder)
{
    char* real = realpath(folder.fn_str(), nullptr);
    if (!real)
        return std::string();
    std::string path = real;
    std::free(real);
    return path.back() == '/' ? path : path + "/";
}

// The matte folder must lie apart from the output folder: neither inside
// the other, so that no matte can take a result's name.
bool CheckMatteFolder(const BatchOptions& options)
{
    if (options.matteFolder.empty())
        return true;
    if (!IsResultsFolder(options.matteFolder)) {
        ReportError(wxString::Format("the matte folder \"%s\" %s", options.matteFolder,
                                     WhyNoFolder(options.matteFolder)));
        return false;
    }
    const std::string matte = RealFolder(options.matteFolder);
    const std::string output = RealFolder(options.output);
    if (matte.empty() || output.empty() || matte.compare(0, output.size(), output) == 0 ||
        output.compare(0, matte.size(), matte) == 0) {
        ReportError(wxString::Format("the matte folder \"%s\" must lie apart from the output "
                                     "folder \"%s\", neither inside the other",
                                     options.matteFolder, options.output));
        return false;
    }
    return true;
}

bool CheckFolders(const BatchOptions& options)
{
    bool usable = CheckMatteFolder(options);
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
    std::size_t listed = 0;
    for (const std::size_t size : plan.partSizes)
        listed += size;
    if (listed == 0 && plan.unreadableFolders.empty()) {
        // Nothing to do is no success: the folder given is likely not the one meant.
        ReportError(options.templates.empty()
                        ? wxString::Format("the list \"%s\" names no files", options.templatesFrom)
                        : wxString::Format("the templates folder \"%s\" holds no files",
                                           options.templates));
        return SomeFailed;
    }
    const wxArrayString& templates = plan.templates;
    if (templates.empty() && listed > 0)
        ReportError(wxString::Format("part %lu/%lu receives none of the %zu files in \"%s\"",
                                     options.shard.index, options.shard.count, listed,
                                     options.templates.empty() ? options.templatesFrom
                                                               : options.templates));
    BatchRequest request;
    request.templates = templates;
    if (options.keepFolders)
        request.resultNames = plan.resultNames;
    request.protectedFiles = plan.protectedFiles;
    for (const Design& design : designs)
        request.protectedFiles.AddFile(design.path, "the background picture");
    request.placement = options.placement;
    request.edges = options.edges;
    request.screen = options.screen;
    if (!options.matteFolder.empty())
        for (Design& design : designs) {
            // Each design's mattes go where its results go, in the matte folder.
            design.matteFolder =
                options.matteFolder + design.resultsFolder.Mid(options.output.length());
        }
    request.jpegQuality = options.jpegQuality;
    request.png = options.png;
    request.skipExisting = options.skipExisting;
    if (options.dryRun) {
        request.designs = designs;
        request.workers = options.jobs > 0 ? options.jobs : DefaultWorkers(templates);
        for (const wxString& folder : plan.unreadableFolders)
            ReportError(folder + ": the folder cannot be read, so its templates are missing");
        return DryRun(options, request, plan.partSizes, plan.unreadableFolders.size());
    }
    // Every design is read before anything is written; those of later turns
    // are read again in their turn.
    const std::vector<std::size_t> turnEnds = TurnsOf(designs, templates, options.jobs);
    std::vector<wxImage> pictures(designs.size());
    for (std::size_t d = 0; d < designs.size(); ++d) {
        if (!LoadDesigns(designs, d, d + 1, pictures))
            return Unusable;
        if (d >= turnEnds[0])
            pictures[d] = wxImage();
    }
    if (!MakeDesignFolders(designs, reason)) {
        ReportError(reason);
        return Unusable;
    }
    for (std::size_t d = 0; d < designs.size(); ++d)
        designs[d].picture = &pictures[d];
    ConsoleReport report(static_cast<int>(templates.size() * turnEnds.size()), options.quiet);
    for (const wxString& folder : plan.unreadableFolders)
        report.Unreadable(folder);
    JsonReport json;
    ConsoleProgress progress(report, options.json ? &json : nullptr, options.templates, request,
                             designs.size());
    BatchReport total;
    bool designLost = false;
    wxString workersNote;
    for (std::size_t turn = 0, begin = 0; turn < turnEnds.size(); begin = turnEnds[turn++]) {
        const std::size_t end = turnEnds[turn];
        if (turn > 0 && !LoadDesigns(designs, begin, end, pictures)) {
            designLost = true;
            continue;
        }
        request.designs.assign(designs.begin() + long(begin), designs.begin() + long(end));
        request.workers = options.jobs > 0 ? options.jobs : DefaultWorkers(templates);
        progress.Turn(int(turn), request.designs);
        const BatchReport run = RunBatch(request, progress);
        if (!run.workersNote.empty() && run.workersNote != workersNote) {
            workersNote = run.workersNote;  // once, not once a turn
            report.Note(workersNote);
        }
        progress.AddTurn(run, total);
        for (std::size_t d = begin; d < end; ++d)
            pictures[d] = wxImage();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.json)
        json.Summary(request.workers, int(plan.unreadableFolders.size()), seconds);
    report.Finish(total, plan.unreadableFolders.size(), seconds);
    return total.failures.empty() && plan.unreadableFolders.empty() && !designLost ? AllWritten
                                                                                   : SomeFailed;
}
}  // namespace

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    // A closed terminal or pipe ends no run: a line that cannot be shown is
    // no failed template.
    std::signal(SIGPIPE, SIG_IGN);
    RemoveTemporariesOnEndingSignals();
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
