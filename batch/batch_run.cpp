#include "batch/batch_run.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>

#include "batch/results_folder.h"
#include "batch/template_processor.h"
#include "batch/written_files.h"
#include "compose/compose.h"
#include "compose/placed_design.h"
#include "imagefile/reason_codes.h"
#include "save/save_finisher.h"
#include "save/stale_temporaries.h"

namespace {

// What the toolkit logs on a worker (a failed check inside a decoder, say)
// belongs to the template in hand: it is collected here and handed back with
// its outcome instead of being shown from the worker.
class TemplateLog : public wxLog {
public:
    wxString Take()
    {
        wxString text;
        text.swap(collected);
        return text;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        if (level > wxLOG_Warning)
            return;
        if (!collected.empty())
            collected += "; ";
        collected += msg;
    }

private:
    wxString collected;
};

// Sends what the toolkit logs on this thread to `log` while it lives. The
// main thread has no target of its own: the program's is lent for the time.
class LogTo {
public:
    explicit LogTo(wxLog* log) : onMain(wxThread::IsMain())
    {
        if (onMain)
            previous = wxLog::SetActiveTarget(log);
        else
            wxLog::SetThreadActiveTarget(log);
    }
    ~LogTo()
    {
        if (onMain)
            wxLog::SetActiveTarget(previous);
        else
            wxLog::SetThreadActiveTarget(nullptr);
    }
    LogTo(const LogTo&) = delete;
    LogTo& operator=(const LogTo&) = delete;

private:
    const bool onMain;
    wxLog* previous = nullptr;
};

// A worker on one of the toolkit's threads: when it ends, the toolkit frees
// what it kept for the thread (its log target among it), which it never does
// for a std::thread, so runs after runs would grow the process.
class WorkerThread : public wxThread {
public:
    explicit WorkerThread(std::function<void()> work)
        : wxThread(wxTHREAD_JOINABLE), work(std::move(work))
    {
    }

protected:
    ExitCode Entry() override
    {
        work();
        return nullptr;
    }

private:
    std::function<void()> work;
};

// Opens each design's results folder, and its matte folder when the run
// writes mattes, once: every file is written through them. Temporaries left
// there by a run that was killed would be taken for templates when a results
// folder is a templates folder, and would stay for good in the folders of
// --keep-folders: those of every folder this run writes into go, except files
// the run reads.
std::vector<DesignFolders> OpenFolders(const BatchRequest& request)
{
    std::set<wxString> below{wxString()};
    for (std::size_t i = 0; i < request.templates.size(); ++i)
        below.insert(ResultNameOf(request, i).BeforeLast('/'));
    const auto isRead = [&request](const wxString& path) {
        return !request.protectedFiles.Why(path).empty();
    };
    const auto open = [&](const std::shared_ptr<const ResultsRoot>& root, const wxString& under,
                          const wxString& path, const wxString& role, bool make,
                          UnopenedFolder& unopened) {
        wxString reason;
        auto folder = root ? root->Below(under, make, reason) : ResultsRoot::Open(path, reason, role);
        const int error = errno;
        unopened = {reason, folder ? std::string() : ErrorCode(error)};
        if (folder)
            for (const wxString& inside : below) {
                wxString missing;
                if (const auto opened = folder->Below(inside, false, missing))
                    RemoveStaleTemporaries(*opened, isRead);
            }
        return folder;
    };
    std::vector<DesignFolders> folders(request.designs.size());
    for (std::size_t d = 0; d < request.designs.size(); ++d) {
        const Design& design = request.designs[d];
        folders[d].results = open(design.outputFolder, design.belowOutput, design.resultsFolder,
                                  "the results folder", false, folders[d].resultsUnopened);
        if (request.screen.matte != Matte::None && !design.matteFolder.empty())
            folders[d].mattes = open(design.matteRoot, design.belowMatte, design.matteFolder,
                                     "the matte folder", true, folders[d].mattesUnopened);
    }
    return folders;
}

// The state the calling thread and the workers share, under one lock.
class Run {
public:
    Run(const BatchRequest& request, BatchProgress& progress)
        : request(request),
          progress(progress),
          designs(request.designs),
          folders(OpenFolders(request)),
          finisher(request.budget.WaitingSaves(), request.budget.GatheredSaves(),
                   request.budget.SyncThreads())
    {
        Plan();
        count = order.size();
        outcomes.resize(count);
        holds.resize(count);
        for (const Design& design : designs)
            placed.push_back(design.picture
                                 ? PlacedDesign(*design.picture, request.placement, request.edges,
                                                request.budget.KeptScaledSizes(), request.screen)
                                 : PlacedDesign());
        // Told before anything is written: a result that this run writes is
        // no reason to skip a later template of the same name.
        if (request.skipExisting)
            for (std::size_t i = 0; i < request.templates.size(); ++i)
                for (const Design& design : designs) {
                    const wxString name = ResultNameOf(request, i);
                    for (const wxString& path : {ResultPath(design.resultsFolder, name),
                                                 MattePathOf(request, design, name)})
                        if (!path.empty() && wxFileExists(path))
                            existing.insert(path.ToStdWstring());
                }
    }

    BatchReport Drive()
    {
        std::vector<std::unique_ptr<WorkerThread>> workers =
            StartWorkers(std::size_t(std::max(request.budget.Workers(), 1)));
        // With no thread at all, the calling thread does the work itself.
        const bool onCaller = workers.empty();
        std::optional<TemplateProcessor> callerProcessor;
        TemplateLog callerLog;
        std::vector<UnfinishedUnit> callerUnfinished;
        if (onCaller)
            callerProcessor.emplace(placed, designs, folders, request, written, existing);
        const std::size_t workerCount = std::max<std::size_t>(workers.size(), 1);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ReportFinished(lock);
            if (reported == count || (stopped && inHand == 0))
                break;
            if (onCaller && !queue.empty()) {
                const std::size_t at = queue.front();
                queue.pop_front();
                lock.unlock();
                Deliver(*callerProcessor, callerLog, at, callerUnfinished);
                lock.lock();
                continue;
            }
            if (!stopped && next < count && working < workerCount && failuresHeld == 0 &&
                MayBegin(next)) {
                const std::size_t at = next;
                lock.unlock();
                const bool goOn = progress.Step(order[at], int(at) + 1, int(count));
                lock.lock();
                if (!goOn) {
                    Stop();
                    continue;
                }
                ++next;
                ++inHand;
                std::vector<TemplateOutcome> done = WithoutWork(order[at]);
                if (!done.empty()) {
                    Publish(at, std::move(done), wxString());
                    continue;
                }
                ++working;
                queue.push_back(at);
                workAvailable.notify_one();
                continue;
            }
            // Nothing more may begin now, so what the finisher gathers is
            // what this run waits for. (Lock order: this run's, then the
            // finisher's; the finisher calls back without its own.)
            if (working < workerCount)
                finisher.Flush();
            if (outcomeReady.wait_for(lock, std::chrono::milliseconds(40)) ==
                std::cv_status::timeout) {
                lock.unlock();
                const bool goOn = progress.Wait();
                lock.lock();
                if (!goOn)
                    Stop();
            }
        }
        closing = true;
        workAvailable.notify_all();
        lock.unlock();
        for (const std::unique_ptr<WorkerThread>& worker : workers)
            worker->Wait();
        for (std::size_t at = reported; at < count; ++at) {
            TemplateOutcome notBegun;
            notBegun.kind = TemplateOutcome::NotBegun;
            Tally(order[at], notBegun);
            progress.Done(order[at], notBegun);
        }
        report.cancelled = next < count;
        return report;
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    // The run's order: the templates it runs with any design, in list order,
    // then those that must run alone (each too large to share the memory
    // with others), so that one the system ends for want of memory ends
    // nothing else. A template that shares its result name with one of
    // those goes with it, so that the later of the two still remains.
    void Plan()
    {
        const std::size_t all = request.templates.size();
        givesWayTo = GivesWayTo(request);
        std::map<wxString, std::vector<std::size_t>> byName;  // result name -> those composed
        for (std::size_t i = 0; i < all; ++i)
            if (givesWayTo[i] == i)
                byName[ResultNameOf(request, i)].push_back(i);
        std::vector<bool> alone(all, false);
        for (const auto& named : byName) {
            const std::vector<std::size_t>& same = named.second;
            const bool anyAlone = std::any_of(same.begin(), same.end(), [this](std::size_t i) {
                return request.budget.RoomFor(i) == TemplateRoom::Alone;
            });
            // Composed one after another, last of all.
            for (const std::size_t i : same)
                alone[i] = anyAlone;
        }
        for (const bool late : {false, true})
            for (std::size_t i = 0; i < all; ++i)
                if (alone[i] == late && Runs(i))
                    order.push_back(i);
        runsAlone.assign(order.size(), false);
        previousSameName.assign(order.size(), kNone);
        std::map<wxString, std::size_t> lastAt;  // result name -> its last position so far
        for (std::size_t at = 0; at < order.size(); ++at) {
            runsAlone[at] = alone[order[at]];
            const auto [known, added] = lastAt.emplace(ResultNameOf(request, order[at]), at);
            if (!added) {
                previousSameName[at] = known->second;
                known->second = at;
            }
        }
    }

    // Whether template `index` runs with any design.
    bool Runs(std::size_t index) const
    {
        const std::vector<bool>* with = WithDesigns(index);
        return !with || std::find(with->begin(), with->end(), true) != with->end();
    }

    // The designs template `index` runs with, a flag a design; null for all.
    const std::vector<bool>* WithDesigns(std::size_t index) const
    {
        return request.designsOf.empty() ? nullptr : &request.designsOf[index];
    }

    // The outcome of a template that is not composed at all: one whose
    // result a later template of the same name makes, or one too large for
    // the memory this process may take. Empty for any other.
    std::vector<TemplateOutcome> WithoutWork(std::size_t index) const
    {
        TemplateOutcome outcome;
        const std::vector<bool>* with = WithDesigns(index);
        std::size_t first = 0;
        while (with && first + 1 < with->size() && !(*with)[first])
            ++first;
        outcome.resultPath = ResultPath(designs[first].resultsFolder, ResultNameOf(request, index));
        if (givesWayTo[index] != index) {
            outcome.kind = TemplateOutcome::Replaced;
            outcome.replaced = request.templates[givesWayTo[index]];
            outcome.reason = "not made: the later template \"" + outcome.replaced +
                             "\" has the same result name, and its result is the one that "
                             "remains";
            outcome.code = "replaced";
        } else if (request.budget.RoomFor(index) == TemplateRoom::TooLarge) {
            outcome.kind = TemplateOutcome::Failed;
            outcome.reason = request.budget.TooLargeReason(index);
            outcome.code = "ENOMEM";
        } else {
            return {};
        }
        return {outcome};
    }

    // A template waits while an earlier one with the same result name is in
    // hand, so that the later result is the one that remains; one that runs
    // alone waits until no other is in a worker's hands.
    bool MayBegin(std::size_t at) const
    {
        const std::size_t previous = previousSameName[at];
        if (runsAlone[at] && working > 0)
            return false;
        return previous == kNone || outcomes[previous].has_value() || previous < reported;
    }

    // Those already begun, queued or in a worker's hands, are finished.
    void Stop() { stopped = true; }

    // Up to `asked` workers, as many as the system lets start.
    std::vector<std::unique_ptr<WorkerThread>> StartWorkers(std::size_t asked)
    {
        std::vector<std::unique_ptr<WorkerThread>> workers;
        wxString refused;
        while (workers.size() < asked) {
            auto worker = std::make_unique<WorkerThread>([this] { Work(); });
            wxLogNull quiet;  // the refusal is said once, below
            if (worker->Run() != wxTHREAD_NO_ERROR) {
                refused = "the system refused to start another thread (a limit on processes "
                          "or threads, or memory)";
                break;
            }
            workers.push_back(std::move(worker));
        }
        if (workers.size() < asked) {
            const std::size_t running = std::max<std::size_t>(workers.size(), 1);
            report.workersNote = wxString::Format("running on %zu %s: %s", running,
                                                  running == 1 ? "worker" : "workers", refused);
        }
        return workers;
    }

    // Processes the template at position `at` of the run. Its outcomes are
    // ready at once, or once the I/O thread has put its units in place;
    // meanwhile the thread that processed it goes on. Called and returns
    // without the lock.
    void Deliver(TemplateProcessor& processor, TemplateLog& log, std::size_t at,
                 std::vector<UnfinishedUnit>& unfinished)
    {
        const std::size_t index = order[at];
        std::vector<TemplateOutcome> done;
        {
            LogTo logTo(&log);
            done = processor.Process(request.templates[index], ResultNameOf(request, index),
                                     WithDesigns(index), unfinished);
        }
        wxString logged = log.Take();
        std::unique_lock<std::mutex> lock(mutex);
        --working;
        if (unfinished.empty()) {
            Publish(at, std::move(done), logged);
            // A failure that holds the run back waits to be reported behind
            // results still gathering for their sync: those are synced now,
            // so that the wait is short.
            if (holds[at] && at != reported)
                finisher.Flush();
            return;
        }
        outcomeReady.notify_one();  // a worker is free while the disk catches up
        lock.unlock();
        HandToFinisher(at, std::move(done), std::move(unfinished), std::move(logged));
        unfinished.clear();
    }

    // Hands the outcomes that are ready to the caller, in the run's order.
    void ReportFinished(std::unique_lock<std::mutex>& lock)
    {
        while (reported < count && outcomes[reported].has_value()) {
            const std::size_t at = reported++;
            std::vector<TemplateOutcome> done = std::move(*outcomes[at]);
            outcomes[at].reset();
            if (holds[at]) {
                holds[at] = false;
                --failuresHeld;
            }
            lock.unlock();
            for (TemplateOutcome& outcome : done) {
                Tally(order[at], outcome);
                progress.Done(order[at], outcome);
            }
            lock.lock();
        }
    }

    void Tally(std::size_t index, TemplateOutcome& outcome)
    {
        switch (outcome.kind) {
        case TemplateOutcome::Written: {
            auto [known, added] = writtenBy.emplace(outcome.resultPath, index);
            if (added) {
                ++report.written;
            } else {
                outcome.replaced = request.templates[known->second];
                report.replacements.push_back(
                    {outcome.resultPath, outcome.replaced, request.templates[index]});
                known->second = index;
            }
            break;
        }
        case TemplateOutcome::Replaced:
            report.replacements.push_back(
                {outcome.resultPath, request.templates[index], outcome.replaced});
            break;
        case TemplateOutcome::Skipped:
            ++(outcome.existed ? report.existing : report.skipped);
            break;
        case TemplateOutcome::Failed:
            report.failures.push_back({request.templates[index], outcome.reason, outcome.code});
            break;
        case TemplateOutcome::NotBegun:
            break;
        }
    }

    void Work()
    {
        TemplateLog log;
        TemplateProcessor processor(placed, designs, folders, request, written, existing);
        std::vector<UnfinishedUnit> unfinished;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            workAvailable.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty())
                break;
            const std::size_t at = queue.front();
            queue.pop_front();
            lock.unlock();
            Deliver(processor, log, at, unfinished);
            lock.lock();
        }
    }

    // The template's outcomes are ready once its units are in place.
    void HandToFinisher(std::size_t at, std::vector<TemplateOutcome> done,
                        std::vector<UnfinishedUnit> unfinished, wxString logged)
    {
        std::vector<SaveUnit> units;
        std::vector<std::size_t> decides;
        for (UnfinishedUnit& unit : unfinished) {
            units.push_back(std::move(unit.saves));
            decides.push_back(unit.outcome);
        }
        std::vector<bool> withMatte;
        for (const SaveUnit& unit : units)
            withMatte.push_back(unit.size() > 1);
        finisher.Hand(std::move(units),
                      [this, at, done = std::move(done), decides = std::move(decides),
                       withMatte = std::move(withMatte),
                       logged = std::move(logged)](std::vector<FinishedSave>& endings) mutable {
                          const wxString name = ResultNameOf(request, order[at]);
                          for (std::size_t u = 0; u < endings.size(); ++u) {
                              TemplateOutcome& outcome = done[decides[u]];
                              Settle(outcome,
                                     withMatte[u] ? MattePathOf(request, designs[outcome.design],
                                                                name)
                                                  : wxString(),
                                     endings[u]);
                          }
                          std::lock_guard<std::mutex> lock(mutex);
                          Publish(at, std::move(done), logged);
                      });
    }

    // What a unit's ending makes of its outcome: written, with its matte
    // when it has one, or failed, with the code of the file that failed.
    void Settle(TemplateOutcome& outcome, const wxString& mattePath, const FinishedSave& ending)
    {
        if (ending.ok) {
            outcome.kind = TemplateOutcome::Written;
            written.Add(outcome.resultPath);
            if (!mattePath.empty()) {
                outcome.mattePath = mattePath;
                written.Add(mattePath);
            }
            return;
        }
        outcome.code = ending.error != 0 ? ErrorCode(ending.error) : kUnsupportedCode;
        outcome.matteFailed = ending.failed > 0;
        outcome.reason = outcome.matteFailed ? wxString::Format("its matte \"%s\" was not "
                                                                "written: %s",
                                                                mattePath, ending.reason)
                                             : ending.reason;
    }

    // Called with the lock held. A failure the caller may stop on holds back
    // every template not yet begun until the caller has heard of it: one
    // begun meanwhile would only fail the same way.
    void Publish(std::size_t at, std::vector<TemplateOutcome> done, const wxString& logged)
    {
        holds[at] =
            std::any_of(done.begin(), done.end(), [this](const TemplateOutcome& outcome) {
                return outcome.kind == TemplateOutcome::Failed && progress.MayStopOn(outcome);
            });
        if (holds[at])
            ++failuresHeld;
        for (TemplateOutcome& outcome : done)
            if (!logged.empty() && outcome.kind == TemplateOutcome::Failed)
                outcome.reason += " (" + logged + ")";
        outcomes[at] = std::move(done);
        --inHand;
        outcomeReady.notify_one();
    }

    const BatchRequest& request;
    BatchProgress& progress;
    // The templates the run takes, by their index in the request, in the
    // order they are begun and reported; the rest are positions in it.
    std::vector<std::size_t> order;
    std::size_t count = 0;
    std::vector<std::size_t> givesWayTo;        // by index: GivesWayTo
    std::vector<std::size_t> previousSameName;  // kNone when it is the first
    std::vector<bool> runsAlone;

    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable outcomeReady;
    std::deque<std::size_t> queue;  // begun, not yet taken by a worker
    std::size_t next = 0;           // the next template to begin
    std::size_t inHand = 0;         // begun, its results not yet in place
    std::size_t working = 0;        // begun, not yet written by a worker
    std::size_t reported = 0;       // outcomes handed to the caller
    std::size_t failuresHeld = 0;   // of those published, how many hold the run back
    bool stopped = false;
    bool closing = false;
    std::vector<std::optional<std::vector<TemplateOutcome>>> outcomes;
    std::vector<bool> holds;  // outcomes published, not yet handed over, that hold the run back

    // Made on the calling thread: workers copy the placed designs and read
    // only the pixels.
    const std::vector<Design>& designs;
    const std::vector<DesignFolders> folders;  // each design's, opened once
    std::vector<PlacedDesign> placed;
    std::unordered_set<std::wstring> existing;  // results and mattes there before the run began
    WrittenFiles written;

    // Touched by the calling thread only.
    BatchReport report;
    std::map<wxString, std::size_t> writtenBy;  // result path -> last template written there

    // Syncs and renames the results while the workers go on; last, so that
    // it has finished before anything it reports into goes.
    SaveFinisher finisher;
};

}  // namespace

BatchReport RunBatch(const BatchRequest& request, BatchProgress& progress)
{
    // Nothing to put into the templates: nothing is begun.
    if (request.designs.empty())
        return BatchReport();
    Run run(request, progress);
    return run.Drive();
}

wxString ResultNameOf(const BatchRequest& request, std::size_t index)
{
    return request.resultNames.empty() ? request.templates[index].AfterLast(wxFILE_SEP_PATH)
                                       : request.resultNames[index];
}

std::vector<std::size_t> GivesWayTo(const BatchRequest& request)
{
    const std::size_t all = request.templates.size();
    std::vector<std::size_t> to(all);
    std::map<wxString, std::size_t> last;  // result name -> the last template with it
    for (std::size_t i = all; i-- > 0;) {
        const auto [known, added] = last.emplace(ResultNameOf(request, i), i);
        to[i] = request.lastOfEachName ? known->second : i;
    }
    return to;
}

namespace {

// `header`, a blank line and the first `maxListed` lines, then how many more.
// With no header the lines come first.
wxString ListSome(const wxString& header, const wxArrayString& lines, std::size_t maxListed)
{
    wxString text = header.empty() ? wxString() : header + "\n\n";
    for (std::size_t i = 0; i < lines.size() && i < maxListed; ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    if (lines.size() > maxListed)
        text += wxString::Format("\n\nand %zu more.", lines.size() - maxListed);
    return text;
}

wxString DescribeFolders(const wxArrayString& folders, std::size_t maxListed)
{
    const wxString header = folders.size() == 1
                                ? wxString("A folder of templates could not be read:")
                                : wxString::Format("%zu folders of templates could not be read:",
                                                   folders.size());
    return ListSome(header, folders, maxListed);
}

wxString DescribeAll(const BatchReport& report, const wxArrayString& unreadableFolders,
                     std::size_t maxListed)
{
    wxArrayString parts;
    if (!report.failures.empty())
        parts.push_back(DescribeFailures(report.failures, maxListed));
    if (!unreadableFolders.empty())
        parts.push_back(DescribeFolders(unreadableFolders, maxListed));
    if (!report.replacements.empty())
        parts.push_back(DescribeReplacements(report.replacements, maxListed));
    if (!report.workersNote.empty())
        parts.push_back(report.workersNote.Left(1).Upper() + report.workersNote.Mid(1) + ".");
    wxString message;
    for (const wxString& part : parts)
        message += (message.empty() ? "" : "\n\n") + part;
    return message;
}

}  // namespace

wxString DescribeFailures(const std::vector<BatchFailure>& failures, std::size_t maxListed)
{
    const wxString header = failures.size() == 1
                                ? wxString("One template gave no result:")
                                : wxString::Format("%zu templates gave no result:",
                                                   failures.size());
    wxArrayString lines;
    for (const BatchFailure& failure : failures)
        lines.push_back(wxString::Format("%s: %s.", failure.templatePath, failure.reason));
    return ListSome(header, lines, maxListed);
}

wxString DescribeReplacements(const std::vector<BatchReplacement>& replacements,
                              std::size_t maxListed)
{
    wxArrayString lines;
    for (const BatchReplacement& r : replacements)
        lines.push_back(wxString::Format("%s: the result of %s replaced that of %s.",
                                         r.resultPath, r.later, r.earlier));
    return ListSome(wxString(), lines, maxListed);
}

wxString DescribeRun(const BatchReport& report, const wxArrayString& unreadableFolders,
                     wxString& details, std::size_t maxListed)
{
    details.clear();
    const bool cut = report.failures.size() > maxListed ||
                     unreadableFolders.size() > maxListed ||
                     report.replacements.size() > maxListed;
    if (cut)
        details = DescribeAll(report, unreadableFolders, std::size_t(-1));
    return DescribeAll(report, unreadableFolders, maxListed);
}
