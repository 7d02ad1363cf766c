#include "save/sync_crew.h"

#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "save/ending_signals.h"

std::size_t SyncThreadStackBytes()
{
    std::size_t storage = 0;
    // Each loaded object's block, aligned as it asks: at least what the C
    // library sets aside.
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* total) {
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = object->dlpi_phdr[i];
                if (header.p_type == PT_TLS) {
                    const std::size_t align = std::max<std::size_t>(header.p_align, 1);
                    *static_cast<std::size_t*>(total) +=
                        (header.p_memsz + align - 1) / align * align;
                }
            }
            return 0;
        },
        &storage);
    // A system may need more for a thread's own state (PTHREAD_STACK_MIN).
    return std::max<std::size_t>(kSyncThreadStack + storage, PTHREAD_STACK_MIN);
}

SyncCrew::SyncCrew(std::size_t threads) : threads(std::max<std::size_t>(threads, 1)) {}

SyncCrew::~SyncCrew()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    batchGiven.notify_all();
    for (const pthread_t helper : helpers)
        pthread_join(helper, nullptr);
}

void SyncCrew::StartHelpers()
{
    started = true;
    helpers.reserve(threads - 1);  // no thread left unjoined by a failed push
    pthread_attr_t small;
    if (pthread_attr_init(&small) != 0)
        return;
    if (pthread_attr_setstacksize(&small, SyncThreadStackBytes()) == 0)
        for (std::size_t i = 1; i < threads; ++i) {
            pthread_t helper;
            if (pthread_create(&helper, &small, &SyncCrew::HelpOn, this) != 0)
                break;  // fewer threads, the same work
            helpers.push_back(helper);
        }
    pthread_attr_destroy(&small);
}

void* SyncCrew::HelpOn(void* crew)
{
    static_cast<SyncCrew*>(crew)->Help();
    return nullptr;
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
