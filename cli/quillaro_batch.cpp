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
#include <map>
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
#include "batch/system_limits.h"
#include "cli/batch_options.h"
#include "cli/console_report.h"
#include "cli/design_list.h"
#include "cli/json_report.h"
#include "cli/retry_list.h"
#include "cli/standard_output.h"
#include "cli/template_plan.h"
#include "imagefile/assert_logging.h"
#include "imagefile/file_names.h"
#include "imagefile/image_formats.h"
#include "imagefile/image_loading.h"
#include "save/ending_signals.h"
#include "templates/template_files.h"

namespace {
// 1 wins over 3: a template that fails for good fails again however often
// the run is repeated, so a scheduler should not repeat it for that.
enum ExitStatus { AllWritten = 0, SomeFailed = 1, Unusable = 2, MayPass = 3 };

// The name a template goes by on the progress line: its path below the folder.
wxString NameBelow(const wxString& folder, const wxString& path)
{
    wxString name = path.Mid(folder.length());
    while (!name.empty() && wxFileName::IsPathSeparator(name[0]))
        name.erase(0, 1);
    return name;
}

// Shows the run on the terminal as it goes, and with --json on standard
// output too. With designs taken in turns the templates are gone through once
// a turn: the steps go on counting, and what a template says for every
// design is said once, unless a later turn finds something else.
class ConsoleProgress : public BatchProgress {
public:
    ConsoleProgress(ConsoleReport& report, JsonReport* json, const wxString& folder,
                    const BatchRequest& request, std::size_t designCount,
                    const wxArrayString& templateNames)
        : report(report),
          json(json),
          folder(folder),
          request(request),
          templates(request.templates),
          templateNames(templateNames),
          designCount(designCount),
          said(templates.size()),
          stepOf(templates.size(), 0)
    {
    }
    // The turn that RunBatch goes through next, with its designs, after
    // `stepsBefore` steps of earlier turns.
    void Turn(int number, const std::vector<Design>& turnDesigns, int stepsBefore)
    {
        turn = number;
        designs = &turnDesigns;
        steps = stepsBefore;
        repeatedFailures.clear();
    }
    // Adds what a turn did to `total`, less what was said in an earlier turn.
    void AddTurn(const BatchReport& done)
    {
        total.written += done.written;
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
    bool Step(std::size_t index, int step, int) override
    {
        if (StoppingSignal() != 0 || !refusedBy.empty())
            return false;
        stepOf[index] = steps + step;
        report.Begin(stepOf[index], NameBelow(folder, templates[index]));
        return true;
    }
    bool Wait() override
    {
        report.Tick();
        return StoppingSignal() == 0;
    }
    bool MayStopOn(const TemplateOutcome& failed) const override
    {
        return OutputRefuses(failed.code);
    }
    void Done(std::size_t index, const TemplateOutcome& outcome) override
    {
        if (outcome.kind == TemplateOutcome::Failed && refusedBy.empty() &&
            OutputRefuses(outcome.code)) {
            refusedBy = outcome.code;
            refusedIn = outcome.matteFailed ? "the matte folder" : "the output folder";
        }
        if (outcome.kind == TemplateOutcome::NotBegun && !refusedBy.empty()) {
            SayNotTried(index, outcome);
            return;
        }
        report.Finished(stepOf[index]);
        // Counted as JSON counts them: one for each design it speaks for.
        const std::size_t results =
            outcome.design == TemplateOutcome::kEveryDesign ? DesignsOf(index).size() : 1;
        if (outcome.kind == TemplateOutcome::Failed)
            failedResults += results;
        else if (outcome.kind == TemplateOutcome::Skipped && !outcome.existed)
            total.skipped += int(results);
        if (json)
            SayInJson(index, outcome);
        if (outcome.design == TemplateOutcome::kEveryDesign) {
            const wxString what = wxString::Format("%d %s", int(outcome.kind), outcome.reason);
            if (turn > 0 && said[index] == what) {
                if (outcome.kind == TemplateOutcome::Failed)
                    repeatedFailures.push_back({templates[index], outcome.reason, outcome.code});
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

    // Results not written, one for each template and design.
    std::size_t FailedResults() const { return failedResults; }
    // The error ("ENOSPC", "EDQUOT", "EROFS") with which the output or matte
    // folder's file system refused a file, after which no template is
    // begun; empty while none has.
    const std::string& RefusedBy() const { return refusedBy; }
    // Which folder's file system refused: "the output folder", "the matte folder".
    const wxString& RefusedIn() const { return refusedIn; }
    std::size_t NotTried() const { return notTried; }
    // What the turns did together; AddTurn adds the rest of each.
    BatchReport total;

private:
    // A file system that refuses one file refuses the next: the templates
    // not begun would only be decoded and encoded to fail the same way.
    static bool OutputRefuses(const std::string& code)
    {
        return code == "ENOSPC" || code == "EDQUOT" || code == "EROFS";
    }
    // The designs of this turn that template `index` runs with, in order.
    std::vector<std::size_t> DesignsOf(std::size_t index) const
    {
        std::vector<std::size_t> with;
        for (std::size_t d = 0; d < designs->size(); ++d)
            if (request.designsOf.empty() || request.designsOf[index][d])
                with.push_back(d);
        return with;
    }
    // Template `index`, not begun after the refusal: a failure that may pass,
    // named on standard error and in JSON like any other.
    void SayNotTried(std::size_t index, const TemplateOutcome& outcome)
    {
        TemplateOutcome failed = outcome;
        failed.kind = TemplateOutcome::Failed;
        failed.code = refusedBy;
        failed.reason = wxString::Format("not tried: %s's file system refused an earlier file (%s)",
                                         refusedIn, refusedBy);
        const std::vector<std::size_t> with = DesignsOf(index);
        failed.resultPath = ResultPath((*designs)[with.empty() ? 0 : with[0]].resultsFolder,
                                       ResultNameOf(request, index));
        total.failures.push_back({templates[index], failed.reason, failed.code});
        ++notTried;
        const std::string refused = refusedBy;
        refusedBy.clear();  // so that Done takes it as a failure
        Done(index, failed);
        refusedBy = refused;
    }

    // One line for each design of this turn that the template runs with.
    void SayInJson(std::size_t index, const TemplateOutcome& outcome)
    {
        if (outcome.design != TemplateOutcome::kEveryDesign) {
            const Design& design = (*designs)[outcome.design];
            json->Outcome(templates[index], design.path, {templateNames[index], DesignName(design)},
                          outcome);
            return;
        }
        if (outcome.kind == TemplateOutcome::NotBegun)
            return;
        for (const std::size_t d : DesignsOf(index)) {
            TemplateOutcome own = outcome;
            const Design& design = (*designs)[d];
            own.resultPath = ResultPath(design.resultsFolder, ResultNameOf(request, index));
            json->Outcome(templates[index], design.path, {templateNames[index], DesignName(design)},
                          own);
        }
    }

    ConsoleReport& report;
    JsonReport* json;
    const wxString& folder;
    const BatchRequest& request;
    const wxArrayString& templates;
    const wxArrayString& templateNames;  // TemplatePlan's, aligned with `templates`
    const std::size_t designCount;  // in all turns
    int turn = 0;
    int steps = 0;  // of the turns before this one
    const std::vector<Design>* designs = nullptr;
    std::vector<wxString> said;  // what each template said for every design
    std::vector<int> stepOf;     // each template's step in this turn, counted over all turns
    // What this turn said again, which the summary counts once.
    std::vector<BatchFailure> repeatedFailures;
    std::size_t failedResults = 0;
    std::string refusedBy;
    wxString refusedIn;
    std::size_t notTried = 0;
};

// Of `runs` (which designs each template runs with; empty: every one), the
// flags of the designs [begin, end); empty when every template runs with
// every design.
std::vector<std::vector<bool>> TurnOf(const std::vector<std::vector<bool>>& runs,
                                      std::size_t begin, std::size_t end)
{
    std::vector<std::vector<bool>> turn;
    for (const std::vector<bool>& with : runs)
        turn.emplace_back(with.begin() + long(begin), with.begin() + long(end));
    return turn;
}

// How many of the `count` templates run with any design of [begin, end).
std::size_t TemplatesInTurn(const std::vector<std::vector<bool>>& runs, std::size_t count,
                            std::size_t begin, std::size_t end)
{
    if (runs.empty())
        return count;
    std::size_t in = 0;
    for (const std::vector<bool>& with : runs)
        in += std::find(with.begin() + long(begin), with.begin() + long(end), true) !=
              with.begin() + long(end);
    return in;
}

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

// Whether a folder of the plan was not read for a reason that may pass
// (`mayPass`), or for one that stays.
bool FolderNotRead(const TemplatePlan& plan, bool mayPass)
{
    return std::any_of(plan.unreadableCodes.begin(), plan.unreadableCodes.end(),
                       [&](const std::string& code) { return MayPassOnRetry(code) == mayPass; });
}

// --dry-run: each unit the run would write (of request.designsOf, when not
// empty), its result and its matte, and the parts' sizes.
int DryRun(const BatchOptions& options, const BatchRequest& request, const TemplatePlan& plan,
           JsonReport& json)
{
    std::size_t results = 0;
    const std::vector<std::size_t> givesWayTo = GivesWayTo(request);
    for (std::size_t i = 0; i < request.templates.size(); ++i) {
        const wxString& path = request.templates[i];
        const wxString name = ResultNameOf(request, i);
        if (givesWayTo[i] != i)
            continue;  // a later template of the same name makes it
        for (std::size_t d = 0; d < request.designs.size(); ++d) {
            const Design& design = request.designs[d];
            if (!request.designsOf.empty() && !request.designsOf[i][d])
                continue;
            const wxString result = ResultPath(design.resultsFolder, name);
            const wxString matte = MattePathOf(request, design, name);
            if (HasDbExtension(path) || HasDbExtension(result) ||
                (options.skipExisting && wxFileExists(result) &&
                 (matte.empty() || wxFileExists(matte))))
                continue;
            wxString refused;
            for (const wxString& written : {result, matte})
                if (refused.empty() && !written.empty() &&
                    !request.protectedFiles.Why(written).empty())
                    refused = wxString::Format("%s: would not be written: \"%s\" is %s", path,
                                               written, request.protectedFiles.Why(written));
            if (!refused.empty()) {
                ReportError(refused);
                continue;
            }
            ++results;
            if (options.json) {
                TemplateOutcome planned;
                planned.mattePath = matte;
                json.Result(path, design.path, {plan.templateNames[i], DesignName(design)}, result,
                            "planned", wxString(), std::string(), 0, 0, &planned);
            } else {
                PutStandardOutput((PrintableText(path) + "\t" + PrintableText(result) +
                                   (matte.empty() ? wxString() : "\t" + PrintableText(matte)) +
                                   "\n")
                                      .utf8_str());
            }
        }
    }
    const int status = FolderNotRead(plan, false) ? SomeFailed
                       : FolderNotRead(plan, true) ? MayPass
                                                   : AllWritten;
    if (options.json) {
        for (std::size_t f = 0; f < plan.unreadableFolders.size(); ++f)
            json.Folder(plan.unreadableFolders[f], plan.unreadableCodes[f]);
        JsonSummaryFacts facts;
        facts.shard = options.shard;
        facts.workers = request.budget.Workers();
        facts.foldersNotRead = plan.unreadableFolders.size();
        facts.exitStatus = status;
        json.Summary(facts);
    }
    if (!options.quiet) {
        // Only the parts that hold templates: there may be far more parts.
        for (const auto& [k, size] : plan.partSizes)
            ReportError(wxString::Format("part %zu/%lu: %zu templates%s", k + 1,
                                         options.shard.count, size,
                                         k + 1 == options.shard.index ? " (this run)" : ""));
        if (plan.partSizes.size() < options.shard.count)
            ReportError(wxString::Format("%s: no templates",
                                         plan.partSizes.size() + 1 == options.shard.count
                                             ? wxString("the other part")
                                             : wxString::Format("the other %lu parts",
                                                                options.shard.count -
                                                                    plan.partSizes.size())));
        ReportError(wxString::Format("would write %zu results with ", results) +
                    WorkersText(request.budget.Workers()) + "; nothing written");
    }
    return status;
}

// The exit status of a run that ends with `failures`, beside those before it:
// `failedBefore` for good (folders not read, a design lost, an earlier
// run's), `mayPassBefore` for a reason that may pass (a folder not read for
// an I/O error).
int StatusOf(const std::vector<BatchFailure>& failures, bool failedBefore, bool mayPassBefore)
{
    bool mayPass = mayPassBefore;
    for (const BatchFailure& failure : failures) {
        if (!MayPassOnRetry(failure.code))
            return SomeFailed;
        mayPass = true;
    }
    return failedBefore ? SomeFailed : mayPass ? MayPass : AllWritten;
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
        facts.templates = TemplatesInTurn(units, templates.size(), 0, designs.size());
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
    // Every design is read before anything is written; those of later turns
    // are read again in their turn.
    const std::vector<std::size_t>& turnEnds = request.budget.TurnEnds();
    std::vector<wxImage> pictures(designs.size());
    for (std::size_t d = 0; d < designs.size(); ++d) {
        if (!LoadDesigns(designs, d, d + 1, pictures))
            return Unusable;
        if (d >= turnEnds[0])
            pictures[d] = wxImage();
    }
    if (!MakeDesignFolders(designs, options.resultsFolder, options.matteFolder, reason)) {
        ReportError(reason);
        return Unusable;
    }
    for (std::size_t d = 0; d < designs.size(); ++d)
        designs[d].picture = &pictures[d];
    int steps = 0;
    for (std::size_t turn = 0, begin = 0; turn < turnEnds.size(); begin = turnEnds[turn++])
        steps += int(TemplatesInTurn(units, templates.size(), begin, turnEnds[turn]));
    ConsoleReport report(steps, options.quiet, options.progressEvery);
    for (std::size_t f = 0; f < plan.unreadableFolders.size(); ++f) {
        report.Unreadable(plan.unreadableFolders[f]);
        if (options.json)
            json.Folder(plan.unreadableFolders[f], plan.unreadableCodes[f]);
    }
    ConsoleProgress progress(report, options.json ? &json : nullptr, options.templates, request,
                             designs.size(), plan.templateNames);
    const BatchReport& total = progress.total;
    bool designLost = false;
    wxString workersNote;
    int stepsBefore = 0;
    // From here a signal stops the run, which then says what it did.
    StopOnEndingSignals();
    for (std::size_t turn = 0, begin = 0; turn < turnEnds.size(); begin = turnEnds[turn++]) {
        if (StoppingSignal() != 0 || !progress.RefusedBy().empty())
            break;
        const std::size_t end = turnEnds[turn];
        if (turn > 0 && !LoadDesigns(designs, begin, end, pictures)) {
            designLost = true;
            continue;
        }
        request.designs.assign(designs.begin() + long(begin), designs.begin() + long(end));
        request.designsOf = TurnOf(units, begin, end);
        progress.Turn(int(turn), request.designs, stepsBefore);
        stepsBefore += int(TemplatesInTurn(units, templates.size(), begin, end));
        const BatchReport run = RunBatch(request, progress);
        if (!run.workersNote.empty() && run.workersNote != workersNote) {
            workersNote = run.workersNote;  // once, not once a turn
            report.Note(workersNote);
        }
        progress.AddTurn(run);
        for (std::size_t d = begin; d < end; ++d)
            pictures[d] = wxImage();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!progress.RefusedBy().empty())
        ReportError(wxString::Format("%s's file system refused a file (%s): "
                                     "%zu %s not tried, named above; free space and run again, "
                                     "or with --retry-failed",
                                     progress.RefusedIn(), progress.RefusedBy(),
                                     progress.NotTried(),
                                     progress.NotTried() == 1 ? "template was" : "templates were"));
    const int stoppedBy = StoppingSignal();
    if (stoppedBy != 0)
        ReportError(wxString::Format("the run was stopped by %s (%s): the results in place are "
                                     "whole, those not yet in place were not written",
                                     SignalName(stoppedBy), SignalCause(stoppedBy)));
    const int status = StatusOf(
        total.failures, FolderNotRead(plan, false) || designLost || retry.FailedForGood() > 0,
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
    SetUpProcessLimits();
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
    if (!OpenClosedStandardStreams()) {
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
