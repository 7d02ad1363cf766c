#include "save/ending_signals.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <initializer_list>

#include <atomic>

namespace {
// More slots than a run has saves at once: one a worker.
constexpr int kSlots = 1024;
// Each a copy of a temporary's path, or null. Whoever swaps a path out owns
// it: the saving thread frees it, the handler only unlinks it, as the process
// ends.
std::atomic<char*> pending[kSlots];

void RemovePending()
{
    for (std::atomic<char*>& slot : pending)
        if (char* path = slot.exchange(nullptr))
            unlink(path);
}

void OnEndingSignal(int signal)
{
    RemovePending();
    // The handler was reset on entry: the signal now ends the process with
    // the status that says which signal it was.
    raise(signal);
}
std::atomic<int> stopping{0};
static_assert(std::atomic<int>::is_always_lock_free, "written by a signal handler");

void OnStoppingSignal(int signal)
{
    RemovePending();
    int none = 0;
    if (stopping.compare_exchange_strong(none, signal) || signal == SIGXCPU)
        return;  // SIGXCPU comes again every second until the run has ended
    // Asked twice: at once.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void Handle(std::initializer_list<int> signals, void (*handler)(int), int flags)
{
    for (const int signal : signals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;  // nohup, or a job started in the background
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = flags;
        sigaction(signal, &action, nullptr);
    }
}
}  // namespace

void RemoveTemporariesOnEndingSignals()
{
    static_assert(std::atomic<char*>::is_always_lock_free, "read from a signal handler");
    Handle({SIGINT, SIGTERM, SIGHUP}, OnEndingSignal, SA_RESETHAND);
}

void StopOnEndingSignals()
{
    Handle({SIGINT, SIGTERM, SIGHUP, SIGXCPU}, OnStoppingSignal, 0);
}

int StoppingSignal()
{
    return stopping.load();
}

wxString SignalName(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? wxString("SIG") + abbreviation : wxString::Format("signal %d", signal);
}

wxString SignalCause(int signal)
{
    switch (signal) {
    case SIGINT:
        return "an interrupt, as Ctrl-C sends";
    case SIGTERM:
        return "a request to end, as kill and schedulers send";
    case SIGHUP:
        return "the terminal or session closed";
    case SIGXCPU:
        return "the CPU time limit, ulimit -t, was reached";
    default:
        return "a signal";
    }
}

void EndAsSignalled(int signal)
{
    // SIGXCPU would leave a core file: no fault of the program.
    const struct rlimit noCore {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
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
