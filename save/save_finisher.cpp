#include "save/save_finisher.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "save/error_text.h"

namespace {
// Saves gather until the budget's count of them wait or the first has waited
// this long: fewer, larger batches mean fewer wake-ups and folder syncs;
// short beside a big save all the same.
constexpr std::chrono::milliseconds kLongestGathering(40);

// A renamed file's name is on disk once its folder is synced. 0 or the error.
int SyncFolder(const ResultsRoot& folder)
{
    return fsync(folder.Descriptor()) == 0 ? 0 : errno;
}
}  // namespace

SaveFinisher::SaveFinisher(std::size_t maxOpen, std::size_t gathered, std::size_t syncThreads)
    : maxOpen(maxOpen == 0 ? 1 : maxOpen),
      enoughToSync(std::clamp<std::size_t>(gathered, 1, this->maxOpen)),
      syncCrew(syncThreads)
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

void SaveFinisher::Hand(std::vector<SaveUnit> units, Finished finished)
{
    std::size_t saves = 0;
    for (const SaveUnit& unit : units)
        saves += unit.size();
    if (!thread.joinable()) {
        std::deque<Job> alone;
        alone.push_back({std::move(units), saves, std::move(finished)});
        FinishBatch(alone);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // One hand-over larger than the bound still goes, alone.
    const auto roomFor = [&] { return open == 0 || open + saves <= maxOpen; };
    if (!roomFor()) {
        flushAsked = true;  // no use gathering while a writer waits
        jobAdded.notify_one();
        roomMade.wait(lock, roomFor);
    }
    if (jobs.empty())
        firstWaiting = std::chrono::steady_clock::now();
    open += saves;
    waiting += saves;
    jobs.push_back({std::move(units), saves, std::move(finished)});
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
// them: only then is a unit reported written. Once a signal has stopped the
// run, what is not yet synced is not waited for: each such save removes its
// temporary.
void SaveFinisher::FinishBatch(std::deque<Job>& batch)
{
    std::vector<int> files;
    for (const Job& job : batch)
        for (const SaveUnit& unit : job.units)
            for (const PendingSave& save : unit)
                if (save.File() >= 0)
                    files.push_back(save.File());
    const std::vector<int> syncErrors = syncCrew.SyncAll(files);

    std::map<std::shared_ptr<const ResultsRoot>, int> folders;  // and their sync's error
    std::vector<std::vector<FinishedSave>> endings;
    std::size_t file = 0;
    for (Job& job : batch)
        endings.push_back(PlaceUnits(job, syncErrors, file, folders));
    for (auto& [folder, error] : folders)
        error = SyncFolder(*folder);

    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    for (std::size_t j = 0; j < batch.size(); ++j) {
        for (std::size_t u = 0; u < endings[j].size(); ++u) {
            FinishedSave& ending = endings[j][u];
            const SaveUnit& unit = batch[j].units[u];
            for (std::size_t i = 0; i < unit.size() && ending.ok; ++i) {
                const int error = folders[unit[i].Folder()];
                if (error != 0) {
                    ending.ok = false;
                    ending.reason = WriteFailure(error);
                    ending.error = error;
                    ending.failed = i;
                }
            }
        }
        batch[j].finished(endings[j]);
        lock.lock();
        open -= std::min(open, batch[j].saves);
        lock.unlock();
        roomMade.notify_all();
    }
}

// Each unit of `job` whose files are all on disk, put in place together;
// `folders` gains the folders that took a name.
std::vector<FinishedSave> SaveFinisher::PlaceUnits(
    Job& job, const std::vector<int>& syncErrors, std::size_t& file,
    std::map<std::shared_ptr<const ResultsRoot>, int>& folders)
{
    std::vector<FinishedSave> endings(job.units.size());
    for (std::size_t u = 0; u < job.units.size(); ++u) {
        SaveUnit& unit = job.units[u];
        FinishedSave& ending = endings[u];
        bool synced = true;
        for (std::size_t i = 0; i < unit.size(); ++i) {
            const int error = unit[i].File() >= 0 ? syncErrors[file++] : 0;
            if (error != 0 && synced) {
                synced = false;
                ending.reason = WriteFailure(error);
                ending.error = error;
                ending.failed = i;
            }
        }
        if (!synced) {
            SaveUnit dropped(std::move(unit));  // removes its temporaries
            continue;
        }
        ending.ok = PendingSave::PlaceTogether(unit, ending.failed, ending.reason);
        if (!ending.ok) {
            ending.error = unit[ending.failed].Error();
            continue;
        }
        for (const PendingSave& save : unit)
            folders.emplace(save.Folder(), 0);
    }
    return endings;
}
