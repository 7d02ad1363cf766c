#pragma once

#include <wx/thread.h>

#include <functional>

// A worker on one of the toolkit's threads: when it ends, the toolkit frees
// what it kept for the thread (its log target among it), which it never does
// for a std::thread, so runs after runs would grow the process.
class WorkerThread : public wxThread {
public:
    explicit WorkerThread(std::function<void()> work);

protected:
    ExitCode Entry() override;

private:
    std::function<void()> work;
};
