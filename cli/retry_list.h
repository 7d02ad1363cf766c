#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "cli/shard.h"

// Whether a failure with reason code `code` (TemplateOutcome::code) may pass
// when the same template is run again: a full disk or quota, an I/O error,
// too many open files, memory. A damaged or unsupported template, a missing
// file or a refused permission fail again the same way.
bool MayPassOnRetry(const std::string& code);

// --retry-failed: what an earlier run's --json lines say of each template,
// so that a run takes only those that failed for a reason that may pass, and
// those the earlier run never finished (stopped, killed, or out of space
// before its line was written).
class RetryList {
public:
    // Reads the file FROM. False, with `error` for the user,
    // when it cannot be read, is not the JSON of quillaro-batch, or is that of
    // another part than `shard`. A last line cut short (a run killed while
    // writing it) is left out.
    bool Read(const wxString& from, const Shard& shard, wxString& error);

    // Keeps in `templates` (and `resultNames`, the same length or empty) only
    // those to run again, in their order. A template whose result a later
    // template of the list replaces, and that later one is not run again,
    // is left out too: run again, it would put back the earlier result.
    void Filter(wxArrayString& templates, wxArrayString& resultNames) const;

    // Of the templates Filter left out, those whose failure will not pass.
    std::size_t FailedForGood() const { return failedForGood; }
    std::size_t LeftOut() const { return leftOut; }

private:
    enum class State { Done, FailedForGood, Retry };
    std::unordered_map<std::string, State> states;  // by a template's path bytes
    mutable std::size_t failedForGood = 0;
    mutable std::size_t leftOut = 0;
};
