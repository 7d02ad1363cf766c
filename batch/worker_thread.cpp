/*
 * Runs a given callable on a joinable thread, which needs Wait.
 */
#include "batch/worker_thread.h"

#include <utility>

WorkerThread::WorkerThread(std::function<void()> work)
    : wxThread(wxTHREAD_JOINABLE), work(std::move(work))
{
}

wxThread::ExitCode WorkerThread::Entry()
{
    work();
    return nullptr;
}
