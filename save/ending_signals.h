#pragma once

#include <wx/string.h>

#include <cstddef>

// Makes SIGINT, SIGTERM and SIGHUP (a closed session) remove the temporary
// files of the saves in progress before they end the process as they would
// have: a finished result stays, and no ".quillaro-...tmp" is left behind.
// A signal the process was started to ignore stays ignored. The handler's
// table holds `slots` temporaries; each holds an open file, so as many as the
// process may open never overflow it. Call once, early, before any thread.
void RemoveTemporariesOnEndingSignals(std::size_t slots);

// The temporaries that table holds; 0 before RemoveTemporariesOnEndingSignals.
std::size_t TemporarySlots();

// For a run that has something to say at its end (quillaro-batch): the same
// signals, and SIGXCPU (the CPU time limit), stop the run instead of ending
// the process at once. The temporaries being written are removed at once as
// above, and from then on no save begins or is put in place; the caller asks
// StoppingSignal, finishes what it reports and calls EndAsSignalled. A second
// SIGINT, SIGTERM or SIGHUP ends the process at once. Call after
// RemoveTemporariesOnEndingSignals, in its place, once the run is about to
// begin.
void StopOnEndingSignals();
// The signal that stopped the run, or 0.
int StoppingSignal();
// Its name ("SIGTERM") and why it comes, for the user.
wxString SignalName(int signal);
wxString SignalCause(int signal);
// Ends the process as `signal` would have, with no core file.
[[noreturn]] void EndAsSignalled(int signal);

// A temporary file being written, known to those signals while it lives.
// Costs a small allocation; a signal handler may read the table it is in.
class PendingTemporary {
public:
    explicit PendingTemporary(const wxString& path);
    ~PendingTemporary();
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

private:
    std::ptrdiff_t slot = -1;  // none when there is no table
};

// Held while temporaries change hands: one is created and made known to those
// signals, or a unit's are renamed into place together. The signals' sweep
// waits for it, so a temporary is never half made nor a unit half placed
// when they end the process.
class HoldingTemporaries {
public:
    HoldingTemporaries();
    ~HoldingTemporaries();
    HoldingTemporaries(const HoldingTemporaries&) = delete;
    HoldingTemporaries& operator=(const HoldingTemporaries&) = delete;
};
