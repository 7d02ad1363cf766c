#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <climits>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/shard.h"
#include "common/reason_codes.h"

struct TemplatePlan;

// The longest line of --json that RetryList reads. A result line holds a
// handful of paths and names (template, design, output, matte, the names
// below the folder) and a reason that may quote one or two, each at most
// PATH_MAX bytes, as escaped text (up to six bytes for one) and as hex (two):
// far below this. A longer line is no line of ours.
inline constexpr std::size_t kLongestJsonLine = 64 * PATH_MAX;

// Which units of a plan a run takes: for each template, for each design,
// true to run that template with that design.
using UnitMask = std::vector<std::vector<bool>>;

// --retry-failed: what an earlier run's --json lines say of each unit, a
// template (by its path below the templates folder) with a design (by its
// file name), so that a run takes only those that failed for a reason that
// may pass, and those the earlier run never finished (stopped, killed, or
// out of space before their line was written).
class RetryList {
public:
    // Reads the file FROM. False, with `error` for the user (one line), when
    // it is no regular file, cannot be read, has a line that is not one of
    // quillaro-batch --json (but for a last line cut short: a run killed
    // while writing it) or longer than kLongestJsonLine, was written by a
    // version whose lines do not name units, is the plan of a dry run, or is
    // the run of another part than `shard`.
    bool Read(const wxString& from, const Shard& shard, wxString& error);

    // The units of `plan` to run again, with the designs named `designNames`
    // (DesignName) in their order, aligned with the plan's templates. The
    // plan stays whole: which template of a result name is composed is the
    // run's to decide from all of them (BatchRequest::lastOfEachName).
    UnitMask Filter(const TemplatePlan& plan, const wxArrayString& designNames);

    // Of the units Filter left out, those whose failure will not pass.
    std::size_t FailedForGood() const { return failedForGood; }
    std::size_t LeftOut() const { return leftOut; }

private:
    enum class State { Done, FailedForGood, Retry };
    // By a unit's template name and design name, as bytes, a NUL between.
    std::unordered_map<std::string, State> states;
    std::size_t failedForGood = 0;
    std::size_t leftOut = 0;
};
