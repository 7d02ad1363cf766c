#include "save/save_finisher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace {
constexpr std::size_t kFewestForOneSync = 8;
// Saves gather until this many wait or the first has waited this long: long
// enough for small results to fill a batch, short beside a big one's save.
constexpr std::size_t kGatheredFiles = 64;
constexpr std::chrono::milliseconds kLongestGathering(10);

dev_t FileSystemOf(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 ? status.st_dev : dev_t(-1);
}

// One sync of a whole file system puts a batch of files on disk in about the
// time a sync of one file takes, where a sync per file waits for the disk
// once per file. But it also writes whatever other programs left unwritten
// there, so a few files are synced one by one. Returns the file systems
// synced; the files of the others are synced one by one, and each reports
// its own error.
template <typename Batch>
std::set<dev_t> SyncFileSystems(const Batch& batch)
{
    std::map<dev_t, std::pair<int, std::size_t>> files;  // one file of each, and how many
    for (const auto& job : batch)
        for (const PendingSave& save : job.saves)
            if (save.File() >= 0) {
                auto& entry = files.try_emplace(FileSystemOf(save.File()), save.File(), 0)
                                  .first->second;
                ++entry.second;
            }
    std::set<dev_t> synced;
    for (const auto& [device, entry] : files)
        if (device != dev_t(-1) && entry.second >= kFewestForOneSync && syncfs(entry.first) == 0)
            synced.insert(device);
    return synced;
}
}  // namespace

SaveFinisher::SaveFinisher(std::size_t maxOpen)
    : maxOpen(maxOpen == 0 ? 1 : maxOpen), enoughToSync(std::min(kGatheredFiles, this->maxOpen))
{
    try {
        thread = std::thread(&SaveFinisher::Work, this);
    } catch (const std::system_error&) {
        // No thread to be had: each hand-over is finished as it comes.
    }
}

SaveFinisher::~SaveFinisher()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    jobAdded.notify_one();
    thread.join();
}

void SaveFinisher::Hand(std::vector<PendingSave> saves, Finished finished)
{
    if (!thread.joinable()) {
        std::vector<FinishedSave> endings(saves.size());
        for (std::size_t i = 0; i < saves.size(); ++i) {
            endings[i].ok = saves[i].Finish(endings[i].reason);
            endings[i].error = saves[i].Error();
        }
        finished(endings);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // One hand-over larger than the bound still goes, alone.
    const auto roomFor = [&] { return open == 0 || open + saves.size() <= maxOpen; };
    if (!roomFor()) {
        flushAsked = true;  // no use gathering while a writer waits
        jobAdded.notify_one();
        roomMade.wait(lock, roomFor);
    }
    if (jobs.empty())
        firstWaiting = std::chrono::steady_clock::now();
    open += saves.size();
    waiting += saves.size();
    jobs.push_back({std::move(saves), std::move(finished)});
    // The thread waits either for a first job or for enough of them.
    const bool wake = jobs.size() == 1 || waiting >= enoughToSync;
    lock.unlock();
    if (wake)
        jobAdded.notify_one();
}

void SaveFinisher::Flush()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (jobs.empty())
            return;
        flushAsked = true;
    }
    jobAdded.notify_one();
}

void SaveFinisher::Work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        jobAdded.wait(lock, [this] { return closing || !jobs.empty(); });
        if (jobs.empty())
            return;
        jobAdded.wait_until(lock, firstWaiting + kLongestGathering, [this] {
            return closing || flushAsked || waiting >= enoughToSync;
        });
        // Everything waiting is one batch: the writers go on filling the queue
        // meanwhile.
        std::deque<Job> batch;
        batch.swap(jobs);
        waiting = 0;
        flushAsked = false;
        lock.unlock();
        const std::set<dev_t> synced = SyncFileSystems(batch);
        for (Job& job : batch) {
            std::vector<FinishedSave> endings(job.saves.size());
            for (std::size_t i = 0; i < job.saves.size(); ++i) {
                endings[i].ok = synced.count(FileSystemOf(job.saves[i].File()))
                                    ? job.saves[i].FinishSynced(endings[i].reason)
                                    : job.saves[i].Finish(endings[i].reason);
                endings[i].error = job.saves[i].Error();
            }
            job.finished(endings);
            lock.lock();
            open -= job.saves.size();
            lock.unlock();
            roomMade.notify_all();
        }
        lock.lock();
    }
}
