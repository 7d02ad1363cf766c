#include "save/ending_signals.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <atomic>

namespace {
// More slots than a run has saves at once: one a worker.
constexpr int kSlots = 1024;
// Each a copy of a temporary's path, or null. Whoever swaps a path out owns
// it: the saving thread frees it, the handler only unlinks it, as the process
// ends.
std::atomic<char*> pending[kSlots];

void OnEndingSignal(int signal)
{
    for (std::atomic<char*>& slot : pending)
        if (char* path = slot.exchange(nullptr))
            unlink(path);
    // The handler was reset on entry: the signal now ends the process with
    // the status that says which signal it was.
    raise(signal);
}
}  // namespace

void RemoveTemporariesOnEndingSignals()
{
    static_assert(std::atomic<char*>::is_always_lock_free, "read from a signal handler");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;  // nohup, or a job started in the background
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

PendingTemporary::PendingTemporary(const wxString& path)
{
    char* copy = strdup(path.fn_str());
    if (!copy)
        return;
    for (int i = 0; i < kSlots; ++i) {
        char* empty = nullptr;
        if (pending[i].compare_exchange_strong(empty, copy)) {
            slot = i;
            return;
        }
    }
    std::free(copy);
}

PendingTemporary::~PendingTemporary()
{
    if (slot >= 0)
        std::free(pending[slot].exchange(nullptr));
}
