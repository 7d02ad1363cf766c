#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/design.h"
#include "batch/system_limits.h"
#include "compose/placement.h"
#include "compose/scaled_designs.h"

// What the memory allows of one template (RunBudget::RoomFor).
enum class TemplateRoom {
    Shared,    // composed beside others
    Alone,     // composed after all others, with no other in hand
    TooLarge,  // more than the process may take: fails before any work
};

// What a run asks of the system.
struct RunNeeds {
    std::size_t templates = 0;                // 0: not known
    std::uint64_t largestTemplatePixels = 0;  // by their headers; 0: not known
    std::vector<std::uint64_t> designPixels;  // each design's, in order
    bool scalesDesigns = false;               // Cover or Box keep scaled designs
    int jobs = 0;                             // workers asked for; 0: the budget's choice
};

// Every limit of one run, decided once, here only, from the system and from
// what the run asks: how many workers, which designs are held together (a
// turn), how many finished saves may wait open for the I/O thread, and how
// much each design's scaled sizes may keep. The system's memory is shared
// between the workers (each holds a template, its result and their encoded
// bytes) and the designs of a turn (each decoded whole, placed once per
// worker, with its scaled sizes); its open files between the workers (a
// template and a temporary per design of the turn) and the waiting saves.
// Default constructed: the least a run can do with, one worker and one turn.
class RunBudget {
public:
    RunBudget() = default;
    RunBudget(const SystemLimits& system, const RunNeeds& needs);

    // The budget of a run of `templates` into `designs` on this system now,
    // from what the files' headers declare; `jobs` workers when not 0.
    static RunBudget Of(const wxArrayString& templates, const std::vector<Design>& designs,
                        Placement placement, int jobs);

    int Workers() const { return workers; }
    // The index one past the last design of each turn, in order: consecutive
    // designs that together fit, at least one a turn.
    const std::vector<std::size_t>& TurnEnds() const { return turnEnds; }
    // Saves that may wait open on the I/O thread; more make a worker wait.
    std::size_t WaitingSaves() const { return waitingSaves; }
    // Threads that sync a batch's files; saves that end a gathering.
    std::size_t SyncThreads() const { return 16; }
    std::size_t GatheredSaves() const { return std::min<std::size_t>(128, waitingSaves); }
    // What the memory allows of template `index` of the list the budget was
    // made for.
    TemplateRoom RoomFor(std::size_t) const { return TemplateRoom::Shared; }
    wxString TooLargeReason(std::size_t) const { return wxString(); }
    // What each design's scaled sizes may keep.
    ScaledDesigns::Bound KeptScaledSizes() const { return keptScaled; }
    // What the user should know before the run begins: fewer workers than
    // asked for, or templates too large for even one worker in the memory
    // the process may take. Empty for most runs.
    const std::vector<wxString>& Notes() const { return notes; }

private:
    int workers = 1;
    std::vector<std::size_t> turnEnds;
    std::size_t waitingSaves = 1;
    ScaledDesigns::Bound keptScaled{1, 0};
    std::vector<wxString> notes;
};
