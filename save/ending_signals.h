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

// Held while a temporary is created and made known to those signals, so
// that one cannot end the process in between.
class MakingTemporary {
public:
    MakingTemporary();
    ~MakingTemporary();
    MakingTemporary(const MakingTemporary&) = delete;
    MakingTemporary& operator=(const MakingTemporary&) = delete;
};
