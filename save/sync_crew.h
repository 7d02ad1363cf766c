#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// The stack each helper uses itself: they only call fsync and wait, which
// takes a few KiB. The default, the stack limit (8 MiB on most systems, more
// when it is unlimited), would be address space that counts against ulimit -v.
constexpr std::size_t kSyncThreadStack = 64 * 1024;

// The stack each helper is given: kSyncThreadStack and the process's static
// thread-local storage, which the C library places on every thread's stack.
std::size_t SyncThreadStackBytes();

// Threads that sync a batch of files at once, kept for the whole run. Unlike
// a sync of the whole file system, this writes only our own files, and each
// reports its own write-back error; with several syncs waiting at once the
// disk serves them together instead of one wait per file. The helpers only
// wait on the disk, they take no CPU; they start at the first batch that
// needs them, and when the system gives fewer threads the same work goes on
// with those it gave.
class SyncCrew {
public:
    // `threads` sync at once, the caller of SyncAll among them (RunBudget's
    // SyncThreads); each helper on a stack of SyncThreadStackBytes().
    explicit SyncCrew(std::size_t threads);
    ~SyncCrew();
    SyncCrew(const SyncCrew&) = delete;
    SyncCrew& operator=(const SyncCrew&) = delete;

    // Syncs every file and returns each one's error (0 when its bytes are on
    // disk). Once a signal has stopped the run, files not yet begun are left
    // unsynced. One caller at a time.
    std::vector<int> SyncAll(const std::vector<int>& files);

private:
    void StartHelpers();
    static void* HelpOn(void* crew);
    void Help();
    void SyncSome();

    const std::size_t threads;
    std::mutex mutex;
    std::condition_variable batchGiven;
    std::condition_variable helperDone;
    const std::vector<int>* files = nullptr;
    std::vector<int> errors;
    std::atomic<std::size_t> next{0};
    std::size_t seats = 0;    // helpers still wanted on the current batch
    std::size_t helping = 0;  // helpers on it
    bool closing = false;
    bool started = false;
    std::vector<pthread_t> helpers;
};
