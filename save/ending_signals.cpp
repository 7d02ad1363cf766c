#include "save/ending_signals.h"

#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <initializer_list>

#include <atomic>

namespace {
// Each a copy of a temporary's path, or null. Whoever swaps a path out owns
// it: the saving thread frees it, the handler only unlinks it, as the process
// ends. Made once, before the handler is set, and never freed.
std::atomic<char*>* pending = nullptr;
std::size_t slots = 0;
// Set by the handler before it sweeps the table; other threads go on while
// it does, so it first waits for those holding temporaries (one made and not
// yet in the table, a unit half renamed), and makes the rest wait until the
// sweep is over (a stopped run goes on) or the process ends.
std::atomic<bool> ending{false};
std::atomic<int> holding{0};

// Both waits pause this long between looks: short beside the renames and
// the file creations being waited for.
constexpr timespec kPause{0, 1000 * 1000};  // 1 ms
// How many pauses the sweep waits for holders at most, a second in all: a
// holder only creates a file or renames a few, and one stalled on its disk
// must not keep the signal from ending the process.
constexpr int kMostPauses = 1000;
// The status a shell gives a process ended by signal n is 128 + n.
constexpr int kSignalledStatus = 128;

void RemovePending()
{
    ending = true;
    for (int waited = 0; holding > 0 && waited < kMostPauses; ++waited)
        nanosleep(&kPause, nullptr);
    for (std::size_t i = 0; i < slots; ++i)
        if (char* path = pending[i].exchange(nullptr))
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
    int none = 0;
    const bool first = stopping.compare_exchange_strong(none, signal);
    RemovePending();
    // SIGXCPU comes again every second until the run has ended. The run goes
    // on to its end, beginning no save: temporaries may be made again.
    if (first || signal == SIGXCPU) {
        ending = false;
        return;
    }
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
    std::_Exit(kSignalledStatus + signal);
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

HoldingTemporaries::HoldingTemporaries()
{
    for (;;) {
        ++holding;
        if (!ending)
            return;
        --holding;
        nanosleep(&kPause, nullptr);
    }
}

HoldingTemporaries::~HoldingTemporaries()
{
    --holding;
}
