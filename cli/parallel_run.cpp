/*
 * Spreads templates over threads in groups of indices: the constructor builds the groups and
 * starts the threads, Work takes the next group and stores an outcome for each index, and Take
 * blocks until the one asked for is there. The mutex guards `nextGroup` and `outcomes`; groups and
 * templates do not change once threads run, so they are read without it.
 */
#include "cli/parallel_run.h"

#include <algorithm>
#include <map>
#include <utility>

#include "compose/results_folder.h"

ParallelRun::ParallelRun(const wxImage& background, const wxArrayString& templates,
                         const BatchTarget& target, int jobs)
    : templates(templates), outcomes(templates.size())
{
    // With templates 0 and 2 sharing an output path and 1 having its own, the groups become {0, 2}
    // and {1}.
    std::map<wxString, std::size_t> groupOfOutput;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const auto [it, added] =
            groupOfOutput.emplace(OutputPath(target.resultsFolder, templates[i]), groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(i);
    }
    // Never more workers than groups, but at least one: 8 jobs over 3 groups start 3.
    const std::size_t count = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(groups.size(), 1));
    // Filled before any thread starts, as growing the vector would move elements a thread is
    // reading.
    for (std::size_t w = 0; w < count; ++w)
        workers.push_back({background.Copy(), target});
    for (std::size_t w = 0; w < count; ++w)
        threads.emplace_back(&ParallelRun::Work, this, w);
}

ParallelRun::~ParallelRun()
{
    {
        // Workers still running finish the group in hand and take no other.
        std::lock_guard<std::mutex> lock(mutex);
        nextGroup = groups.size();
    }
    for (std::thread& thread : threads)
        thread.join();
}

TemplateOutcome ParallelRun::Take(std::size_t index)
{
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return outcomes[index].has_value(); });
    TemplateOutcome outcome = std::move(*outcomes[index]);
    // Frees the outcome early; a second Take of this index would wait forever.
    outcomes[index].reset();
    return outcome;
}

void ParallelRun::Work(std::size_t worker)
{
    TemplateProcessor processor(workers[worker].background, workers[worker].target);
    for (;;) {
        std::size_t group;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (nextGroup == groups.size())
                return;
            group = nextGroup++;
        }
        for (std::size_t index : groups[group]) {
            TemplateOutcome outcome = processor.Process(templates[index]);
            {
                std::lock_guard<std::mutex> lock(mutex);
                outcomes[index] = std::move(outcome);
            }
            finished.notify_all();
        }
    }
}
