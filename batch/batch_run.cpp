#include "batch/batch_run.h"

#include <wx/image.h>

#include <algorithm>
#include <map>

#include "batch/results_folder.h"
#include "batch/turn_run.h"
#include "imagefile/image_loading.h"

namespace {
// Hands a turn's outcomes on as the run's: the turn's design indices made
// the run's, its steps counted after those of the turns before; and notes each
// template that has said all it has to say for every design, which later
// turns leave out, and each that was not begun.
class TurnProgress : public BatchProgress {
public:
    TurnProgress(BatchProgress& run, std::size_t firstDesign, int stepsBefore, int stepsAfter,
                 std::vector<bool>& settled, std::vector<bool>& notBegun)
        : run(run),
          firstDesign(firstDesign),
          stepsBefore(stepsBefore),
          stepsAfter(stepsAfter),
          settled(settled),
          notBegun(notBegun)
    {
    }
    bool Step(std::size_t index, int step, int count) override
    {
        return run.Step(index, stepsBefore + step, stepsBefore + count + stepsAfter);
    }
    bool Wait() override { return run.Wait(); }
    void Done(std::size_t index, const TemplateOutcome& outcome) override
    {
        TemplateOutcome own = outcome;
        if (own.design != TemplateOutcome::kEveryDesign)
            own.design += firstDesign;
        else if (own.kind == TemplateOutcome::NotBegun)
            notBegun[index] = true;
        else
            settled[index] = true;
        run.Done(index, own);
    }

private:
    BatchProgress& run;
    const std::size_t firstDesign;
    const int stepsBefore;
    const int stepsAfter;
    std::vector<bool>& settled;
    std::vector<bool>& notBegun;
};

// The whole run, turn after turn.
class Turns {
public:
    Turns(const BatchRequest& request, BatchProgress& progress)
        : request(request),
          progress(progress),
          ends(request.budget.TurnEnds()),
          settled(request.templates.size()),
          notBegun(request.templates.size()),
          pictures(request.designs.size())
    {
        // A budget made for other designs (or none) gives one turn.
        if (ends.empty() || ends.back() != request.designs.size())
            ends = {request.designs.size()};
    }

    BatchReport Run()
    {
        for (std::size_t turn = 0, begin = 0; turn < ends.size(); begin = ends[turn++]) {
            if (total.cancelled || !total.refusedBy.empty()) {
                Untried(begin, ends[turn]);
                continue;
            }
            int after = 0;
            for (std::size_t later = turn + 1; later < ends.size(); ++later)
                after += int(Count(ends[later - 1], ends[later]));
            const Turn part = Read(begin, ends[turn]);
            TurnProgress turnProgress(progress, begin, steps, after, settled, notBegun);
            steps += int(Count(begin, ends[turn]));
            Add(RunTurn(request, part, turnProgress));
            for (std::size_t d = begin; d < ends[turn]; ++d)
                pictures[d] = wxImage();
        }
        return total;
    }

private:
    // Whether template `index` runs with design `d`.
    bool With(std::size_t index, std::size_t d) const
    {
        return !settled[index] && (request.designsOf.empty() || request.designsOf[index][d]);
    }

    // The templates that run with any design of [begin, end).
    std::size_t Count(std::size_t begin, std::size_t end) const
    {
        std::size_t count = 0;
        for (std::size_t i = 0; i < request.templates.size(); ++i)
            for (std::size_t d = begin; d < end; ++d)
                if (With(i, d)) {
                    ++count;
                    break;
                }
        return count;
    }

    // The designs [begin, end) with their pictures, those not given read now;
    // a design that cannot be read fails each of its units here.
    Turn Read(std::size_t begin, std::size_t end)
    {
        Turn part;
        std::vector<bool> lost(end - begin);
        for (std::size_t d = begin; d < end; ++d) {
            Design design = request.designs[d];
            wxString reason;
            std::string code;
            if (!design.picture) {
                if (LoadImageFile(design.path, pictures[d], reason, code)) {
                    design.picture = &pictures[d];
                } else {
                    lost[d - begin] = true;
                    FailEach(d, "cannot use the design \"" + design.path + "\": " + reason, code);
                }
            }
            part.designs.push_back(design);
        }
        const bool everyUnit = request.designsOf.empty() &&
                               std::find(settled.begin(), settled.end(), true) == settled.end() &&
                               std::find(lost.begin(), lost.end(), true) == lost.end();
        if (!everyUnit)
            for (std::size_t i = 0; i < request.templates.size(); ++i) {
                part.designsOf.emplace_back(end - begin);
                for (std::size_t d = begin; d < end; ++d)
                    part.designsOf.back()[d - begin] = !lost[d - begin] && With(i, d);
            }
        return part;
    }

    // Reports design `d` failed for each template that runs with it.
    void FailEach(std::size_t d, const wxString& reason, const std::string& code)
    {
        for (std::size_t i = 0; i < request.templates.size(); ++i) {
            if (!With(i, d))
                continue;
            TemplateOutcome failed;
            failed.design = d;
            failed.resultPath =
                ResultPath(request.designs[d].resultsFolder, ResultNameOf(request, i));
            failed.reason = reason;
            failed.code = code;
            total.failures.push_back({request.templates[i], reason, code});
            progress.Done(i, failed);
        }
    }

    // The turn [begin, end) after the run stopped: after a refusal each of
    // its units fails with its code; else each template not yet said not
    // begun is.
    void Untried(std::size_t begin, std::size_t end)
    {
        if (!total.refusedBy.empty()) {
            const wxString reason =
                wxString::Format("not tried: %s's file system refused an earlier file (%s)",
                                 total.refusedIn, total.refusedBy);
            for (std::size_t d = begin; d < end; ++d) {
                FailEach(d, reason, total.refusedBy);
                for (std::size_t i = 0; i < request.templates.size(); ++i)
                    total.notTried += With(i, d) ? 1 : 0;
            }
            return;
        }
        for (std::size_t i = 0; i < request.templates.size(); ++i)
            for (std::size_t d = begin; d < end && !notBegun[i]; ++d)
                if (With(i, d)) {
                    notBegun[i] = true;
                    TemplateOutcome outcome;
                    outcome.kind = TemplateOutcome::NotBegun;
                    progress.Done(i, outcome);
                }
    }

    // Adds what a turn did to the run's.
    void Add(const BatchReport& turn)
    {
        total.written += turn.written;
        total.skipped += turn.skipped;
        total.existing += turn.existing;
        total.cancelled = total.cancelled || turn.cancelled;
        total.failures.insert(total.failures.end(), turn.failures.begin(), turn.failures.end());
        total.replacements.insert(total.replacements.end(), turn.replacements.begin(),
                                  turn.replacements.end());
        if (total.workersNote.empty())
            total.workersNote = turn.workersNote;
        if (total.refusedBy.empty()) {
            total.refusedBy = turn.refusedBy;
            total.refusedIn = turn.refusedIn;
        }
        total.notTried += turn.notTried;
    }

    const BatchRequest& request;
    BatchProgress& progress;
    std::vector<std::size_t> ends;  // one past each turn's last design
    std::vector<bool> settled;      // said for every design: in no later turn
    std::vector<bool> notBegun;     // said not begun
    std::vector<wxImage> pictures;  // the designs read by the run, in their turn
    int steps = 0;                  // of the turns before
    BatchReport total;
};
}  // namespace

BatchReport RunBatch(const BatchRequest& request, BatchProgress& progress)
{
    // Nothing to put into the templates: nothing is begun.
    if (request.designs.empty())
        return BatchReport();
    return Turns(request, progress).Run();
}

wxString ResultNameOf(const BatchRequest& request, std::size_t index)
{
    return request.resultNames.empty() ? request.templates[index].AfterLast(wxFILE_SEP_PATH)
                                       : request.resultNames[index];
}

wxString MattePathOf(const BatchRequest& request, const Design& design, const wxString& resultName)
{
    if (request.screen.matte == Matte::None || design.matteFolder.empty())
        return wxString();
    return ResultPath(design.matteFolder, resultName) + ".png";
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

