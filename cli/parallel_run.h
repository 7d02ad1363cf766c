#pragma once

#include <wx/arrstr.h>
#include <wx/image.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "compose/batch_run.h"

// Processes a list of templates on worker threads and hands the outcomes back
// in list order, each as soon as it and all before it are done.
//
// wxImage counts its references with a plain int, so no wxImage crosses a
// thread: every worker composes over its own deep copy of the background,
// made here before the workers start, through its own TemplateProcessor.
// Templates whose results share a file name are processed in list order by
// one worker, so that the later one remains, whatever the number of workers.
class ParallelRun {
public:
    ParallelRun(const wxImage& background, const wxArrayString& templates,
                const BatchTarget& target, int jobs);
    ~ParallelRun();  // waits for the workers

    ParallelRun(const ParallelRun&) = delete;
    ParallelRun& operator=(const ParallelRun&) = delete;

    // Waits for the outcome of template `index`; call once per index, in order.
    TemplateOutcome Take(std::size_t index);

private:
    void Work(std::size_t worker);

    struct Worker {
        wxImage background;
        BatchTarget target;
    };

    const wxArrayString templates;
    std::vector<std::vector<std::size_t>> groups;  // template indices by output file
    std::vector<Worker> workers;

    std::mutex mutex;
    std::condition_variable finished;
    std::size_t nextGroup = 0;
    std::vector<std::optional<TemplateOutcome>> outcomes;

    std::vector<std::thread> threads;  // last: started once everything above is ready
};
