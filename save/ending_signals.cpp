#include "save/ending_signals.h"

#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <atomic>

namespace {
// Each a copy of a temporary's path, or null. Whoever swaps a path out owns
// it: the saving thread frees it, the handler only unlinks it, as the process
// ends. Made once, before the handler is set, and never freed.
std::atomic<char*>* pending = nullptr;
std::size_t slots = 0;
// Set by the handler before it sweeps the table; other threads go on while
// it does, so it first waits for those making a temporary not yet in the
// table, and makes the rest wait until the process ends.
std::atomic<bool> ending{false};
std::atomic<int> making{0};

void OnEndingSignal(int signal)
{
    ending = true;
    for (int waited = 0; making > 0 && waited < 1000; ++waited) {
        timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    for (std::size_t i = 0; i < slots; ++i)
        if (char* path = pending[i].exchange(nullptr))
            unlink(path);
    // The handler was reset on entry: the signal now ends the process with
    // the status that says which signal it was.
    raise(signal);
}
}  // namespace

void RemoveTemporariesOnEndingSignals(std::size_t count)
{
    static_assert(std::atomic<char*>::is_always_lock_free, "read from a signal handler");
    if (pending)
        return;
    // Zeroed pages: a large table costs memory only where it is used.
    pending = static_cast<std::atomic<char*>*>(std::calloc(count, sizeof *pending));
    if (!pending)
        return;
    slots = count;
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
    for (std::size_t i = 0; i < slots; ++i) {
        char* empty = nullptr;
        if (pending[i].compare_exchange_strong(empty, copy)) {
            slot = std::ptrdiff_t(i);
            return;
        }
    }
    std::free(copy);
}

std::size_t TemporarySlots()
{
    return slots;
}

PendingTemporary::~PendingTemporary()
{
    if (slot >= 0)
        std::free(pending[slot].exchange(nullptr));
}

MakingTemporary::MakingTemporary()
{
    ++making;
    if (ending) {
        --making;
        for (;;)
            pause();  // until the signal ends the process
    }
}

MakingTemporary::~MakingTemporary()
{
    --making;
}
