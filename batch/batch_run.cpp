#include "batch/batch_run.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "batch/results_folder.h"
#include "batch/template_processor.h"
#include "compose/compose.h"
#include "compose/placed_design.h"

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

// The state the calling thread and the workers share, under one lock.
class Run {
public:
    Run(const BatchRequest& request, BatchProgress& progress)
        : request(request),
          progress(progress),
          count(request.templates.size()),
          previousSameOutput(count, kNone),
          outcomes(count),
          designs(request.designs)
    {
        for (const Design& design : designs)
            placed.push_back(design.picture ? PlacedDesign(*design.picture, request.placement)
                                            : PlacedDesign());
        // Two templates can write the same path only when their result names
        // are the same, whichever designs' folders it is in.
        std::map<wxString, std::size_t> lastWithOutput;
        for (std::size_t i = 0; i < count; ++i) {
            const wxString output = ResultNameOf(request, i);
            const auto [at, added] = lastWithOutput.emplace(output, i);
            if (!added) {
                previousSameOutput[i] = at->second;
                at->second = i;
            }
        }
        // Told before anything is written: a result that this run writes is
        // no reason to skip a later template of the same name.
        if (request.skipExisting)
            for (const auto& named : lastWithOutput)
                for (const Design& design : designs) {
                    const wxString path = ResultPath(design.resultsFolder, named.first);
                    if (wxFileExists(path))
                        existing.insert(path.ToStdWstring());
                }
    }

    BatchReport Drive()
    {
        const std::size_t workerCount =
            std::min<std::size_t>(std::max(request.workers, 1), std::max<std::size_t>(count, 1));
        std::vector<std::thread> workers;
        for (std::size_t w = 0; w < workerCount; ++w)
            workers.emplace_back(&Run::Work, this);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ReportFinished(lock);
            if (reported == count || (stopped && inHand == 0))
                break;
            if (!stopped && next < count && inHand < workerCount && MayBegin(next)) {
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
                queue.push_back(index);
                workAvailable.notify_one();
                continue;
            }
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
        for (std::thread& worker : workers)
            worker.join();
        for (std::size_t i = reported; i < count; ++i) {
            TemplateOutcome notBegun;
            notBegun.kind = TemplateOutcome::NotBegun;
            Tally(i, notBegun);
        }
        report.cancelled = next < count;
        return report;
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    // A template waits while an earlier one with the same output name is in
    // hand, so that the later result is the one that remains.
    bool MayBegin(std::size_t index) const
    {
        const std::size_t previous = previousSameOutput[index];
        return previous == kNone || outcomes[previous].has_value() || previous < reported;
    }

    void Stop()
    {
        stopped = true;
        queue.clear();
    }

    // Hands the outcomes that are ready to the caller, in list order.
    void ReportFinished(std::unique_lock<std::mutex>& lock)
    {
        while (reported < count && outcomes[reported].has_value()) {
            const std::size_t index = reported++;
            std::vector<TemplateOutcome> done = std::move(*outcomes[index]);
            outcomes[index].reset();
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
            auto [at, added] = writtenBy.emplace(outcome.outputPath, index);
            if (added) {
                ++report.written;
            } else {
                outcome.replaced = request.templates[at->second];
                report.replacements.push_back(
                    {outcome.outputPath, outcome.replaced, request.templates[index]});
                at->second = index;
            }
            break;
        }
        case TemplateOutcome::Skipped:
            ++(outcome.existed ? report.existing : report.skipped);
            break;
        case TemplateOutcome::Failed:
            report.failures.push_back({request.templates[index], outcome.reason});
            break;
        case TemplateOutcome::NotBegun:
            break;
        }
    }

    void Work()
    {
        TemplateLog log;
        wxLog::SetThreadActiveTarget(&log);
        TemplateProcessor processor(placed, designs, request, existing);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            workAvailable.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty())
                break;
            const std::size_t index = queue.front();
            queue.pop_front();
            lock.unlock();
            std::vector<TemplateOutcome> done =
                processor.Process(request.templates[index], ResultNameOf(request, index));
            const wxString logged = log.Take();
            for (TemplateOutcome& outcome : done)
                if (!logged.empty() && outcome.kind == TemplateOutcome::Failed)
                    outcome.reason += " (" + logged + ")";
            lock.lock();
            outcomes[index] = std::move(done);
            --inHand;
            outcomeReady.notify_one();
        }
        lock.unlock();
        wxLog::SetThreadActiveTarget(nullptr);
    }

    const BatchRequest& request;
    BatchProgress& progress;
    const std::size_t count;
    std::vector<std::size_t> previousSameOutput;  // kNone when it is the first

    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable outcomeReady;
    std::deque<std::size_t> queue;  // begun, not yet taken by a worker
    std::size_t next = 0;           // the next template to begin
    std::size_t inHand = 0;         // begun and not yet finished
    std::size_t reported = 0;       // outcomes handed to the caller
    bool stopped = false;
    bool closing = false;
    std::vector<std::optional<std::vector<TemplateOutcome>>> outcomes;

    // Made on the calling thread: workers copy the placed designs and read
    // only the pixels.
    const std::vector<Design>& designs;
    std::vector<PlacedDesign> placed;
    std::unordered_set<std::wstring> existing;  // results there before the run began

    // Touched by the calling thread only.
    BatchReport report;
    std::map<wxString, std::size_t> writtenBy;  // output path -> last template written there
};

}  // namespace

BatchReport RunBatch(const BatchRequest& request, BatchProgress& progress)
{
    // Left by a run that was killed, they would be taken for templates when
    // the results folder is a templates folder.
    for (const Design& design : request.designs)
        RemoveStaleTemporaries(design.resultsFolder);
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
                                         r.outputPath, r.later, r.earlier));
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
