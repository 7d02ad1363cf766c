#include "save/sync_crew.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "save/ending_signals.h"

SyncCrew::SyncCrew(std::size_t threads) : threads(std::max<std::size_t>(threads, 1)) {}

SyncCrew::~SyncCrew()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    batchGiven.notify_all();
    for (std::thread& helper : helpers)
        helper.join();
}

void SyncCrew::StartHelpers()
{
    started = true;
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(&SyncCrew::Help, this);
        } catch (const std::system_error&) {
            break;  // fewer threads, the same work
        }
    }
}

std::vector<int> SyncCrew::SyncAll(const std::vector<int>& batchFiles)
{
    errors.assign(batchFiles.size(), 0);
    next = 0;
    files = &batchFiles;
    if (batchFiles.size() > 1 && !started)
        StartHelpers();
    // As many helpers as there are files beside the one this thread syncs:
    // waking more only costs them a trip.
    const std::size_t wanted =
        batchFiles.empty() ? 0 : std::min(helpers.size(), batchFiles.size() - 1);
    std::unique_lock<std::mutex> lock(mutex);
    seats = wanted;
    lock.unlock();
    for (std::size_t i = 0; i < wanted; ++i)
        batchGiven.notify_one();
    SyncSome();
    lock.lock();
    seats = 0;  // a helper that wakes only now has nothing left to do
    helperDone.wait(lock, [this] { return helping == 0; });
    files = nullptr;
    return std::move(errors);
}

void SyncCrew::SyncSome()
{
    // Once a signal has stopped the run, nothing more is put in place: what
    // is left unsynced is removed, not waited for.
    const std::vector<int>& list = *files;
    for (std::size_t i = next++; i < list.size() && StoppingSignal() == 0; i = next++)
        errors[i] = fsync(list[i]) == 0 ? 0 : errno;
}

void SyncCrew::Help()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        batchGiven.wait(lock, [this] { return closing || seats > 0; });
        if (closing)
            return;
        --seats;
        ++helping;
        lock.unlock();
        SyncSome();
        lock.lock();
        if (--helping == 0)
            helperDone.notify_one();
    }
}
