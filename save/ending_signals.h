#pragma once

#include <wx/string.h>

// Makes SIGINT, SIGTERM and SIGHUP (a closed session) remove the temporary
// files of the saves in progress before they end the process as they would
// have: a finished result stays, and no ".quillaro-...tmp" is left behind.
// A signal the process was started to ignore stays ignored. Call once, early.
void RemoveTemporariesOnEndingSignals();

// A temporary file being written, known to those signals while it lives.
// Costs a small allocation; a signal handler may read the table it is in.
class PendingTemporary {
public:
    explicit PendingTemporary(const wxString& path);
    ~PendingTemporary();
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

private:
    int slot = -1;  // none when the table was full
};
