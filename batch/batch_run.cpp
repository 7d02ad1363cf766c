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

// Opens each design's results folder once: every result is written through
// it. Temporaries left there by a run that was killed would be taken for
// templates when a results folder is a templates folder, and would stay for
// good in the folders of --keep-folders: those of every folder this run
// writes into go, except files the run reads.
void OpenFolders(const BatchRequest& request,
                 std::vector<std::shared_ptr<const ResultsRoot>>& folders,
                 std::vector<UnopenedFolder>& unopened)
{
    std::set<wxString> below{wxString()};
    for (std::size_t i = 0; i < request.templates.size(); ++i)
        below.insert(ResultNameOf(request, i).BeforeLast('/'));
    const auto isRead = [&request](const wxString& path) {
        return !request.protectedFiles.Why(path).empty();
    };
    for (const Design& design : request.designs) {
        wxString reason;
        folders.push_back(design.outputFolder
                              ? design.outputFolder->Below(design.belowOutput, false, reason)
                              : ResultsRoot::Open(design.resultsFolder, reason));
        unopened.push_back({reason, folders.back() ? std::string() : ErrorCode(errno)});
        if (!folders.back())
            continue;
        for (const wxString& folder : below) {
            wxString missing;
            if (const auto opened = folders.back()->Below(folder, false, missing))
                RemoveStaleTemporaries(*opened, isRead);
        }
    }
}

// The state the calling thread and the workers share, under one lock.
class Run {
public:
    Run(const BatchRequest& request, BatchProgress& progress)
        : request(request),
          progress(progress),
          count(request.templates.size()),
          previousSameName(count, kNone),
          outcomes(count),
          holds(count),
          designs(request.designs),
          finisher(request.budget.WaitingSaves())
    {
        OpenFolders(request, folders, unopened);
        for (const Design& design : designs)
            placed.push_back(design.picture
                                 ? PlacedDesign(*design.picture, request.placement, request.edges,
                                                request.budget.KeptScaledSizes(), request.screen)
                                 : PlacedDesign());
        // Two templates can write the same path only when their result names
        // are the same, whichever designs' folders it is in.
        std::map<wxString, std::size_t> lastWithName;
        for (std::size_t i = 0; i < count; ++i) {
            const auto [at, added] = lastWithName.emplace(ResultNameOf(request, i), i);
            if (!added) {
                previousSameName[i] = at->second;
                at->second = i;
            }
        }
        // Told before anything is written: a result that this run writes is
        // no reason to skip a later template of the same name.
        if (request.skipExisting)
            for (const auto& named : lastWithName)
                for (const Design& design : designs) {
                    const wxString path = ResultPath(design.resultsFolder, named.first);
                    if (wxFileExists(path))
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
        std::vector<UnfinishedResult> callerUnfinished;
        if (onCaller)
            callerProcessor.emplace(placed, designs, folders, unopened, request, written,
                                    existing);
        const std::size_t workerCount = std::max<std::size_t>(workers.size(), 1);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ReportFinished(lock);
            if (reported == count || (stopped && inHand == 0))
                break;
            if (onCaller && !queue.empty()) {
                const std::size_t index = queue.front();
                queue.pop_front();
                lock.unlock();
                Deliver(*callerProcessor, callerLog, index, callerUnfinished);
                lock.lock();
                continue;
            }
            if (!stopped && next < count && working < workerCount && failuresHeld == 0 &&
                MayBegin(next)) {
                const std::size_t index = next;
                lock.unlock();
                const bool goOn = progress.Step(int(index) + 1, int(count));
                lock.lock();
                if (!goOn) {
                    Stop();
                    continue;
                }
                ++next;
                ++inHand;
                ++working;
                queue.push_back(index);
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
        for (std::size_t i = reported; i < count; ++i) {
            TemplateOutcome notBegun;
            notBegun.kind = TemplateOutcome::NotBegun;
            Tally(i, notBegun);
            progress.Done(i, notBegun);
        }
        report.cancelled = next < count;
        return report;
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    // A template waits while an earlier one with the same result name is in
    // hand, so that the later result is the one that remains.
    bool MayBegin(std::size_t index) const
    {
        const std::size_t previous = previousSameName[index];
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

    // Processes template `index`. Its outcomes are ready at once, or once the
    // I/O thread has put its results in place; meanwhile the thread that
    // processed it goes on. Called and returns without the lock.
    void Deliver(TemplateProcessor& processor, TemplateLog& log, std::size_t index,
                 std::vector<UnfinishedResult>& unfinished)
    {
        std::vector<TemplateOutcome> done;
        {
            LogTo logTo(&log);
            done = processor.Process(request.templates[index], ResultNameOf(request, index),
                                     unfinished);
        }
        wxString logged = log.Take();
        std::unique_lock<std::mutex> lock(mutex);
        --working;
        if (unfinished.empty()) {
            Publish(index, std::move(done), logged);
            // A failure that holds the run back waits to be reported behind
            // results still gathering for their sync: those are synced now,
            // so that the wait is short.
            if (holds[index] && index != reported)
                finisher.Flush();
            return;
        }
        outcomeReady.notify_one();  // a worker is free while the disk catches up
        lock.unlock();
        HandToFinisher(index, std::move(done), std::move(unfinished), std::move(logged));
        unfinished.clear();
    }

    // Hands the outcomes that are ready to the caller, in list order.
    void ReportFinished(std::unique_lock<std::mutex>& lock)
    {
        while (reported < count && outcomes[reported].has_value()) {
            const std::size_t index = reported++;
            std::vector<TemplateOutcome> done = std::move(*outcomes[index]);
            outcomes[index].reset();
            if (holds[index]) {
                holds[index] = false;
                --failuresHeld;
            }
            lock.unlock();
            for (TemplateOutcome& outcome : done) {
                Tally(index, outcome);
                progress.Done(index, outcome);
            }
            lock.lock();
        }
    }

    void Tally(std::size_t index, TemplateOutcome& outcome)
    {
        switch (outcome.kind) {
        case TemplateOutcome::Written: {
            auto [at, added] = writtenBy.emplace(outcome.resultPath, index);
            if (added) {
                ++report.written;
            } else {
                outcome.replaced = request.templates[at->second];
                report.replacements.push_back(
                    {outcome.resultPath, outcome.replaced, request.templates[index]});
                at->second = index;
            }
            break;
        }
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
        TemplateProcessor processor(placed, designs, folders, unopened, request, written,
                                    existing);
        std::vector<UnfinishedResult> unfinished;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            workAvailable.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty())
                break;
            const std::size_t index = queue.front();
            queue.pop_front();
            lock.unlock();
            Deliver(processor, log, index, unfinished);
            lock.lock();
        }
    }

    // The template's outcomes are ready once its results are in place.
    void HandToFinisher(std::size_t index, std::vector<TemplateOutcome> done,
                        std::vector<UnfinishedResult> unfinished, wxString logged)
    {
        std::vector<PendingSave> saves;
        std::vector<std::size_t> decides;
        std::vector<bool> mattes;
        for (UnfinishedResult& result : unfinished) {
            saves.push_back(std::move(result.save));
            decides.push_back(result.outcome);
            mattes.push_back(result.matte);
        }
        finisher.Hand(std::move(saves),
                      [this, index, done = std::move(done), decides = std::move(decides),
                       mattes = std::move(mattes),
                       logged = std::move(logged)](std::vector<FinishedSave>& endings) mutable {
                          for (std::size_t i = 0; i < endings.size(); ++i) {
                              TemplateOutcome& outcome = done[decides[i]];
                              if (mattes[i]) {
                                  // The result stands; the run still failed to give what was asked.
                                  if (endings[i].ok) {
                                      written.Add(outcome.mattePath);
                                  } else {
                                      outcome.kind = TemplateOutcome::Failed;
                                      outcome.reason = "its matte \"" + outcome.mattePath +
                                                       "\" was not written: " + endings[i].reason;
                                      outcome.mattePath.clear();
                                  }
                              } else if (endings[i].ok) {
                                  outcome.kind = TemplateOutcome::Written;
                                  written.Add(outcome.resultPath);
                              } else {
                                  outcome.reason = endings[i].reason;
                                  outcome.code = ErrorCode(endings[i].error);
                              }
                          }
                          std::lock_guard<std::mutex> lock(mutex);
                          Publish(index, std::move(done), logged);
                      });
    }

    // Called with the lock held. A failure the caller may stop on holds back
    // every template not yet begun until the caller has heard of it: one
    // begun meanwhile would only fail the same way.
    void Publish(std::size_t index, std::vector<TemplateOutcome> done, const wxString& logged)
    {
        holds[index] =
            std::any_of(done.begin(), done.end(), [this](const TemplateOutcome& outcome) {
                return outcome.kind == TemplateOutcome::Failed && progress.MayStopOn(outcome);
            });
        if (holds[index])
            ++failuresHeld;
        for (TemplateOutcome& outcome : done)
            if (!logged.empty() && outcome.kind == TemplateOutcome::Failed)
                outcome.reason += " (" + logged + ")";
        outcomes[index] = std::move(done);
        --inHand;
        outcomeReady.notify_one();
    }

    const BatchRequest& request;
    BatchProgress& progress;
    const std::size_t count;
    std::vector<std::size_t> previousSameName;  // kNone when it is the first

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
    std::vector<std::shared_ptr<const ResultsRoot>> folders;  // each design's, opened once
    std::vector<UnopenedFolder> unopened;                     // why one is null
    std::vector<PlacedDesign> placed;
    std::unordered_set<std::wstring> existing;  // results there before the run began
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
