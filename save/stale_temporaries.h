#pragma once

#include <wx/string.h>

#include <functional>

#include "save/results_root.h"

// Taken by the writer of a temporary (F_WRLCK) for as long as the file has
// that name, and by a cleaner (F_RDLCK) before it removes one: a temporary
// whose lock can be taken has no writer, whichever machine, container or
// process it came from. With `wait`, waits while another holds it. Open file
// description locks: a lock belongs to the open file, not to a process, so
// threads of one process exclude each other too.
bool LockTemporary(int fd, short type, bool wait);

// Removes from `folder` (not below it) the temporary files whose writer is
// gone, on this machine or any other that shares the folder: those on which
// no writer holds its lock. Only files named exactly as temporaries
// (IsTemporaryName) are looked at, none for which `isRead` says true of its
// path (a file the run reads), and nothing else is touched, so it is safe
// while other runs write into the same folder.
void RemoveStaleTemporaries(const ResultsRoot& folder,
                            const std::function<bool(const wxString& path)>& isRead = nullptr);
