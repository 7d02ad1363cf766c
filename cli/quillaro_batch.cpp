// quillaro-batch: the batch run of the Go button, from the command line and
// without a display. Every file below the templates folder is composed over
// the background and written into the results folder, on several threads.
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <new>
#include <csignal>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <cstring>
#include <exception>

#include "batch/batch_run.h"
#include "batch/results_folder.h"
#include "batch/run_budget.h"
#include "batch/process_start.h"
#include "batch/system_limits.h"
#include "cli/batch_options.h"
#include "cli/console_progress.h"
#include "cli/console_report.h"
#include "cli/design_list.h"
#include "cli/dry_run.h"
#include "cli/exit_status.h"
#include "cli/json_report.h"
#include "cli/retry_list.h"
#include "cli/standard_output.h"
#include "cli/template_plan.h"
#include "imagefile/assert_logging.h"
#include "imagefile/file_names.h"
#include "imagefile/image_formats.h"
#include "imagefile/image_loading.h"
#include "save/ending_signals.h"

namespace {
// Reads `design` into `picture`; false, having said why, when it cannot be used.
bool LoadDesign(const Design& design, wxImage& picture)
{
    wxString reason;
    if (LoadImageFile(design.path, picture, reason))
        return true;
    ReportError(wxString::Format("cannot use the background \"%s\": %s", design.path, reason));
    return false;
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

// Whether the folder `inner` (its real path with a '/' at its end) is
// `outer` or lies inside it.
bool Inside(const std::string& inner, const std::string& outer)
{
    return !outer.empty() && inner.compare(0, outer.size(), outer) == 0;
}

// The matte folder must lie apart from the output folder, neither inside the
// other, so that no matte can take a result's name; and apart from every
// folder the run reads, so that no matte is taken for a template or a design.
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
    const std::string output = RealFolder(options.resultsFolder);
    if (matte.empty() || output.empty() || Inside(matte, output) || Inside(output, matte)) {
        ReportError(wxString::Format("the matte folder \"%s\" must lie apart from the output "
                                     "folder \"%s\", neither inside the other",
                                     options.matteFolder, options.resultsFolder));
        return false;
    }
    wxArrayString read;
    if (!options.templates.empty())
        read.push_back(options.templates);
    for (const wxString& background : options.backgrounds)
        if (wxFileName::DirExists(background))
            read.push_back(background);
    for (const wxString& folder : read)
        if (Inside(matte, RealFolder(folder))) {
            ReportError(wxString::Format("the matte folder \"%s\" lies in \"%s\", whose files "
                                         "the run reads: mattes must go elsewhere",
                                         options.matteFolder, folder));
            return false;
        }
    const wxString unwritable = options.dryRun ? wxString() : WhyNotWritable(options.matteFolder);
    if (!unwritable.empty()) {
        ReportError(wxString::Format("the matte folder \"%s\" %s", options.matteFolder,
                                     unwritable));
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
    if (!IsResultsFolder(options.resultsFolder)) {
        ReportError(wxString::Format("the output folder \"%s\" %s", options.resultsFolder,
                                     WhyNoFolder(options.resultsFolder)));
        usable = false;
    } else if (const wxString unwritable =
                   options.dryRun ? wxString() : WhyNotWritable(options.resultsFolder);
               !unwritable.empty()) {
        ReportError(wxString::Format("the output folder \"%s\" %s", options.resultsFolder,
                                     unwritable));
        usable = false;
    }
    return usable;
}

int Run(const BatchOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    RegisterImageHandlers();  // once, before any worker reads the handler list
    if (!CheckFolders(options))
        return Unusable;
    std::vector<Design> designs;
    wxString reason;
    if (!ListDesigns(options.backgrounds, options.resultsFolder, designs, reason)) {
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
    RetryList retry;
    // With --retry-failed, which designs of each of the plan's templates run
    // again; empty when every one runs.
    UnitMask units;
    if (!options.retryFrom.empty()) {
        if (!retry.Read(options.retryFrom, options.shard, reason)) {
            ReportError(reason);
            return Unusable;
        }
        wxArrayString designNames;
        for (const Design& design : designs)
            designNames.push_back(DesignName(design));
        units = retry.Filter(plan, designNames);
        std::size_t again = 0;
        for (const std::vector<bool>& designsAgain : units)
            again += std::size_t(std::count(designsAgain.begin(), designsAgain.end(), true));
        if (!options.quiet)
            ReportError(wxString::Format(
                "running again %zu results (a template with a design each) that failed for a "
                "reason that may pass or were not finished; %zu left out (%zu of them failed "
                "for good)",
                again, retry.LeftOut(), retry.FailedForGood()));
    }
    std::size_t listed = 0;
    for (const auto& part : plan.partSizes)
        listed += part.second;
    if (listed == 0 && plan.unreadableFolders.empty()) {
        // Nothing to do is no success: the folder given is likely not the one meant.
        ReportError(options.templates.empty()
                        ? wxString::Format("the list \"%s\" names no files", options.templatesFrom)
                        : wxString::Format("the templates folder \"%s\" holds no files",
                                           options.templates));
        return SomeFailed;
    }
    const wxArrayString& templates = plan.templates;
    if (templates.empty() && listed > 0 && options.retryFrom.empty())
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
    // Each design's mattes go where its results go, in the matte folder.
    for (Design& design : designs)
        if (!options.matteFolder.empty())
            design.matteFolder =
                options.matteFolder + design.resultsFolder.Mid(options.resultsFolder.length());
    request.lastOfEachName = true;
    request.jpegQuality = options.jpegQuality;
    request.png = options.png;
    request.skipExisting = options.skipExisting;
    // Read once: every turn runs within it.
    request.budget = RunBudget::Of(templates, designs, options.placement, options.jobs,
                                   request.screen.matte != Matte::None, options.keepFolders);
    for (const wxString& note : request.budget.Notes())
        ReportError(note);
    JsonReport json;
    if (options.json) {
        JsonRunFacts facts;
        facts.shard = options.shard;
        facts.templates = units.empty() ? templates.size()
                                        : std::size_t(std::count_if(
                                              units.begin(), units.end(),
                                              [](const std::vector<bool>& with) {
                                                  return std::find(with.begin(), with.end(),
                                                                   true) != with.end();
                                              }));
        facts.designs = designs.size();
        facts.workers = request.budget.Workers();
        facts.memoryBound = AvailableMemory();
        facts.dryRun = options.dryRun;
        facts.retryFrom = options.retryFrom;
        facts.leftOut = retry.LeftOut();
        json.Run(facts);
    }
    if (options.dryRun) {
        request.designs = designs;
        for (const wxString& folder : plan.unreadableFolders)
            ReportError(folder + ": the folder cannot be read, so its templates are missing");
        request.designsOf = units;
        return DryRun(options, request, plan, json);
    }
    // Every design is read before anything is written. When all of them are
    // held at once, those pictures serve the run; in turns, each is let go
    // and the run reads it again in its turn, so that no turn holds another's.
    const bool oneTurn = request.budget.TurnEnds().size() <= 1;
    std::vector<wxImage> pictures(designs.size());
    for (std::size_t d = 0; d < designs.size(); ++d) {
        if (!LoadDesign(designs[d], pictures[d]))
            return Unusable;
        if (oneTurn)
            designs[d].picture = &pictures[d];
        else
            pictures[d] = wxImage();
    }
    if (!MakeDesignFolders(designs, options.resultsFolder, options.matteFolder, reason)) {
        ReportError(reason);
        return Unusable;
    }
    request.designs = designs;
    request.designsOf = units;
    ConsoleReport report(0, options.quiet, options.progressEvery);
    for (std::size_t f = 0; f < plan.unreadableFolders.size(); ++f) {
        report.Unreadable(plan.unreadableFolders[f]);
        if (options.json)
            json.Folder(plan.unreadableFolders[f], plan.unreadableCodes[f]);
    }
    ConsoleProgress progress(report, options.json ? &json : nullptr, options.templates, request,
                             plan.templateNames);
    // From here a signal stops the run, which then says what it did.
    StopOnEndingSignals();
    BatchReport total = RunBatch(request, progress);
    if (!total.workersNote.empty())
        report.Note(total.workersNote);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!total.refusedBy.empty())
        ReportError(wxString::Format("%s's file system refused a file (%s): %zu %s not tried, "
                                     "named above; free space and run again, or with "
                                     "--retry-failed",
                                     total.refusedIn, total.refusedBy, total.notTried,
                                     total.notTried == 1 ? "result was" : "results were"));
    const int stoppedBy = StoppingSignal();
    if (stoppedBy != 0)
        ReportError(wxString::Format("the run was stopped by %s (%s): the results in place are "
                                     "whole, those not yet in place were not written",
                                     SignalName(stoppedBy), SignalCause(stoppedBy)));
    const int status = StatusOf(total.failures,
                                FolderNotRead(plan, false) || retry.FailedForGood() > 0,
                                FolderNotRead(plan, true));
    if (options.json) {
        JsonSummaryFacts facts;
        facts.shard = options.shard;
        facts.workers = request.budget.Workers();
        facts.foldersNotRead = plan.unreadableFolders.size();
        facts.failedBefore = retry.FailedForGood();
        facts.seconds = seconds;
        facts.exitStatus = stoppedBy != 0 ? 128 + stoppedBy : status;
        facts.stoppedBy = stoppedBy;
        json.Summary(facts);
    }
    total.skipped = int(progress.SkippedResults());
    report.Finish(total, progress.FailedResults(), plan.unreadableFolders.size(), seconds,
                  request.budget.Workers(), options.shard);
    if (stoppedBy != 0) {
        CloseStandardOutput();
        EndAsSignalled(stoppedBy);
    }
    return status;
}

int Main(int argc, char** argv)
{
    // A closed terminal or pipe ends no run: a line that cannot be shown is
    // no failed template.
    std::signal(SIGPIPE, SIG_IGN);
    // Past the file size limit (ulimit -f) a write fails with EFBIG: that
    // result fails alone, with its reason, rather than the whole run.
    std::signal(SIGXFSZ, SIG_IGN);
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
}  // namespace

int main(int argc, char** argv)
{
    // First of all: a standard stream closed by the caller (>&-) would give
    // its number to the next file opened, a result among them, and our lines
    // would go into that file.
    if (!StartProcess()) {
        ReportError(wxString::Format("cannot open /dev/null in place of a closed standard "
                                     "stream: %s",
                                     std::strerror(errno)));
        return Unusable;
    }
    int status;
    try {
        status = Main(argc, argv);
    } catch (const std::bad_alloc&) {
        // A list or a plan larger than memory: said, not an abort.
        ReportError("there is not enough memory for this run");
        status = Unusable;
    } catch (const std::exception& error) {
        // None is meant to get here: said, with what threw, rather than an abort.
        ReportError(wxString::Format("the run stopped on an error it did not expect: %s",
                                     wxString(error.what(), wxConvLibc)));
        status = Unusable;
    }
    // What --json, --dry-run or --help printed must have reached its file.
    if (!CloseStandardOutput() && status == AllWritten)
        status = SomeFailed;
    return status;
}
