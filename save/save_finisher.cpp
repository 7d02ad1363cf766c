#include "save/save_finisher.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <utility>

namespace {
// Saves gather until this many wait or the first has waited this long: half
// the run's room for waiting saves, so that writers fill the other half while
// a batch syncs. Fewer, larger batches mean fewer wake-ups and folder syncs;
// short beside a big save all the same.
constexpr std::size_t kGatheredFiles = 128;
constexpr std::chrono::milliseconds kLongestGathering(40);
// Threads that sync the files of one batch at once: the disk serves syncs
// that wait together in a few waits, not one per file. They only wait. On
// 5,000 small results, 16 threads and batches of 128 or 40 ms took 6-8 %
// less time than 8 threads and 64 or 10 ms.
constexpr std::size_t kSyncThreads = 16;

wxString ErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    return wxString::FromUTF8(strerror_r(error, buffer, sizeof buffer));
}

// A renamed file's name is on disk once its folder is synced. 0 or the error.
int SyncFolder(const ResultsRoot& folder)
{
    return fsync(folder.Descriptor()) == 0 ? 0 : errno;
}
}  // namespace

SaveFinisher::SaveFinisher(std::size_t maxOpen)
    : maxOpen(maxOpen == 0 ? 1 : maxOpen),
      enoughToSync(std::min(kGatheredFiles, this->maxOpen)),
      syncCrew(kSyncThreads)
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
        FinishBatch(batch);
        lock.lock();
    }
}

// Every file's bytes on disk, then the renames, then the folders that took
// them: only then is a save reported written. Once a signal has stopped the
// run, what is not yet synced is not waited for: each such save removes its
// temporary.
void SaveFinisher::FinishBatch(std::deque<Job>& batch)
{
    std::vector<int> files;
    for (const Job& job : batch)
        for (const PendingSave& save : job.saves)
            if (save.File() >= 0)
                files.push_back(save.File());
    const std::vector<int> syncErrors = syncCrew.SyncAll(files);

    using Folder = std::shared_ptr<const ResultsRoot>;
    std::map<Folder, int> folders;  // and their sync's error
    std::vector<std::vector<FinishedSave>> endings;
    std::vector<std::vector<Folder>> renamedInto;
    std::size_t file = 0;
    for (Job& job : batch) {
        endings.emplace_back(job.saves.size());
        renamedInto.emplace_back(job.saves.size());
        for (std::size_t i = 0; i < job.saves.size(); ++i) {
            FinishedSave& ending = endings.back()[i];
            PendingSave& save = job.saves[i];
            if (save.File() < 0) {
                ending.ok = save.Finish(ending.reason);
                ending.error = save.Error();
                continue;
            }
            const int error = syncErrors[file++];
            if (error != 0) {
                PendingSave dropped(std::move(save));  // removes its temporary
                ending.reason = "cannot write the file: " + ErrorText(error);
                ending.error = error;
                continue;
            }
            const Folder folder = save.Folder();
            ending.ok = save.FinishSynced(ending.reason);
            ending.error = save.Error();
            if (ending.ok) {
                renamedInto.back()[i] = folder;
                folders.emplace(folder, 0);
            }
        }
    }
    for (auto& [folder, error] : folders)
        error = SyncFolder(*folder);

    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    for (std::size_t j = 0; j < batch.size(); ++j) {
        for (std::size_t i = 0; i < endings[j].size(); ++i) {
            const Folder& folder = renamedInto[j][i];
            const int error = folder ? folders[folder] : 0;
            if (endings[j][i].ok && error != 0) {
                endings[j][i].ok = false;
                endings[j][i].reason = "cannot write the file: " + ErrorText(error);
                endings[j][i].error = error;
            }
        }
        batch[j].finished(endings[j]);
        lock.lock();
        open -= batch[j].saves.size();
        lock.unlock();
        roomMade.notify_all();
    }
}
