#pragma once

#include <wx/string.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "save/safe_save.h"
#include "save/sync_crew.h"

// Saves put in place together or not at all: a result and its matte.
using SaveUnit = std::vector<PendingSave>;

// How one unit of saves ended.
struct FinishedSave {
    bool ok = false;
    wxString reason;         // when it failed
    int error = 0;           // the system's error number, when it gave one
    std::size_t failed = 0;  // which save of the unit failed
};

// Finishes pending saves on an I/O thread of its own: the writer goes on to
// its next image while the disk catches up, and each result is still renamed
// into place only once its bytes are on disk. Saves are finished in the order
// they were handed over. When no thread can be started, each hand-over is
// finished in Hand, the same way, as a batch of its own.
//
// The thread lets saves gather for a moment, then syncs the gathered files
// together from several threads, renames them and syncs the folders that
// took them: a unit is reported written only once the bytes and the names of
// all its files are on disk; a write-back error of any of its files, or a
// rename that fails, leaves all of them out.
class SaveFinisher {
public:
    // Called on the I/O thread once every unit of a hand-over is in place or
    // failed, with their endings in the same order.
    using Finished = std::function<void(std::vector<FinishedSave>& endings)>;

    // At most `maxOpen` saves wait at once (each holds an open file); once
    // `gathered` wait, the thread stops gathering and syncs them, from
    // `syncThreads` threads at most. The run's budget says how many of each.
    SaveFinisher(std::size_t maxOpen, std::size_t gathered, std::size_t syncThreads);
    // Finishes everything handed over, then returns.
    ~SaveFinisher();
    SaveFinisher(const SaveFinisher&) = delete;
    SaveFinisher& operator=(const SaveFinisher&) = delete;

    void Hand(std::vector<SaveUnit> units, Finished finished);
    // Finishes what is waiting without gathering more: the caller is about to
    // wait for it.
    void Flush();

private:
    struct Job {
        std::vector<SaveUnit> units;
        std::size_t saves = 0;
        Finished finished;
    };
    void Work();
    void FinishBatch(std::deque<Job>& batch);
    std::vector<FinishedSave> PlaceUnits(Job& job, const std::vector<int>& syncErrors,
                                         std::size_t& file,
                                         std::map<std::shared_ptr<const ResultsRoot>, int>& folders);

    const std::size_t maxOpen;
    const std::size_t enoughToSync;  // waiting files that end a gathering
    std::mutex mutex;
    std::condition_variable jobAdded;
    std::condition_variable roomMade;
    std::deque<Job> jobs;
    std::size_t open = 0;     // handed over, not yet finished
    std::size_t waiting = 0;  // of those, not yet taken by the thread
    std::chrono::steady_clock::time_point firstWaiting;
    bool flushAsked = false;
    bool closing = false;
    SyncCrew syncCrew;
    std::thread thread;  // none when the system gives none
};
