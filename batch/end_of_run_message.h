#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>

#include "batch/batch_run.h"

// Lines a list of the end-of-run message shows before it counts the rest.
inline constexpr std::size_t kListedAtMost = 20;

// The window's end-of-run message: why the run stopped early (a file system
// that refused), the failures, the folders of templates that could not be
// read, which results replaced which, the first `maxListed` of each, and why
// the run had fewer workers than asked for. Empty when the run has nothing
// to report. `details` receives all of it, every list whole, when the message
// leaves something out, and is emptied otherwise.
wxString DescribeRun(const BatchReport& report, const wxArrayString& unreadableFolders,
                     wxString& details, std::size_t maxListed = kListedAtMost);
