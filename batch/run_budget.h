#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/design.h"
#include "batch/system_limits.h"
#include "compose/placement.h"
#include "compose/scaled_designs.h"

// What a run asks of the system.
struct RunNeeds {
    // The pixels each template's header declares, in the run's order; 0 when
    // not known. More than an image may have (kMaxImagePixels) count as 0:
    // the loader refuses such a file before it allocates anything. Empty when
    // the templates are not known.
    std::vector<std::uint64_t> templatePixels;
    std::vector<std::uint64_t> designPixels;  // each design's, in order
    bool scalesDesigns = false;               // Cover or Box keep scaled designs
    bool writesMattes = false;                // a matte beside each result
    // Results may lie in subfolders of their design's folder (--keep-folders),
    // each opened apart from the design's own.
    bool resultsInSubfolders = false;
    int jobs = 0;  // workers asked for; 0: the budget's choice
};

// Where a template may be composed, by the memory it takes.
enum class TemplateRoom {
    Shared,    // beside the other workers' templates
    Alone,     // after all the others, with no other template in hand
    TooLarge,  // nowhere: it fails alone, before anything is allocated for it
};

// Every limit of one run, decided once, here only, from the system and from
// what the run asks: how many workers, which designs are held together (a
// turn), where each template may be composed, how many finished saves may
// wait open for the I/O thread, how many threads sync them, and how much each
// design's scaled sizes may keep. The system's memory is shared between the
// workers (each holds a template, its result and their encoded bytes) and the
// designs of a turn (each decoded whole, placed once per worker, with its
// scaled sizes); its open files between the workers, the designs' folders
// and the waiting saves; its threads between the workers, the I/O thread and
// its sync threads. Default constructed: the least a run can do with, one
// worker and one turn.
class RunBudget {
public:
    // Open files left to what is not the run's to share: standard streams,
    // libraries, folders being listed, a design being read.
    static constexpr std::size_t kReservedFiles = 32;

    RunBudget() = default;
    RunBudget(const SystemLimits& system, const RunNeeds& needs);

    // The budget of a run of `templates` into `designs` on this system now,
    // from what the files' headers declare; `jobs` workers when not 0; with a
    // matte beside each result when `writesMattes`, and results in subfolders
    // of their design's folder when `resultsInSubfolders`.
    static RunBudget Of(const wxArrayString& templates, const std::vector<Design>& designs,
                        Placement placement, int jobs, bool writesMattes,
                        bool resultsInSubfolders);

    // Workers composing Shared templates at once; an Alone template is the
    // only one in hand.
    int Workers() const { return workers; }
    // The index one past the last design of each turn, in order: consecutive
    // designs that together fit, at least one a turn.
    const std::vector<std::size_t>& TurnEnds() const { return turnEnds; }
    // Saves (temporary files: a unit with its matte is two) that may wait for
    // the I/O thread; more make a worker wait. Each holds its temporary and,
    // with results in subfolders, perhaps a folder no other save holds: two
    // descriptors at most. With those the workers, the designs' folders and
    // kReservedFiles hold, they fit within the open-file limit. At least a
    // unit's saves.
    std::size_t WaitingSaves() const { return waitingSaves; }
    // Waiting saves that end the I/O thread's gathering before a sync: half
    // the room, so that writers fill the other half while a batch syncs.
    std::size_t GatheredSaves() const { return gatheredSaves; }
    // Threads that sync a batch's files at once, the I/O thread among them
    // (SyncCrew's count): within the threads the workers and the I/O thread
    // leave, and their stacks within the memory the workers leave. At least 1.
    std::size_t SyncThreads() const { return syncThreads; }
    // What each design's scaled sizes may keep.
    ScaledDesigns::Bound KeptScaledSizes() const { return keptScaled; }
    // Where template `templateIndex` of the list the budget was made for may
    // be composed; Shared for an index beyond it.
    TemplateRoom RoomFor(std::size_t templateIndex) const;
    // Why a TooLarge template fails, for the user ("needs about 613 MB, more
    // than the 145 MB this process may take"); empty for any other.
    wxString TooLargeReason(std::size_t templateIndex) const;
    // What the user should know before the run begins: fewer workers than
    // asked for, templates that will fail for want of memory, templates that
    // may. Empty for most runs.
    const std::vector<wxString>& Notes() const { return notes; }

private:
    int workers = 1;
    std::vector<std::size_t> turnEnds;
    std::size_t waitingSaves = 1;
    std::size_t gatheredSaves = 1;
    std::size_t syncThreads = 1;
    ScaledDesigns::Bound keptScaled{1, 0};
    std::vector<wxString> notes;
    std::vector<std::uint64_t> templatePixels;  // 0 for those the loader refuses
    std::uint64_t memory = 0;
    std::uint64_t certainMemory = 0;
};
