#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <string>
#include <vector>

#include "batch/design.h"
#include "batch/protected_files.h"
#include "batch/run_budget.h"
#include "common/reason_codes.h"
#include "compose/placement.h"
#include "compose/placement_record.h"
#include "encode/encoding_settings.h"

class wxImage;

// What became of one template with one design: its result and, when asked,
// its matte, written together or not at all.
struct TemplateOutcome {
    // Replaced: not made, since a later template of the run has the same
    // result name (BatchRequest::lastOfEachName).
    enum Kind { Written, Skipped, Failed, NotBegun, Replaced };
    Kind kind = Failed;
    wxString resultPath;  // where the result went or would have gone
    wxString reason;      // why it failed, for the user
    // The same in a word programs can test (imagefile/reasons.h): "damaged",
    // "unsupported", a system error's name ("ENOSPC"...), "protected"; for
    // one that did not fail, "exists" (skipped: the result was there), "db"
    // or "replaced". Never empty on a failure.
    std::string code;
    // A Written outcome that replaced the result of an earlier template of the
    // same run: that template's path. A Replaced outcome: the later template's.
    wxString replaced;
    // The design it is for, an index into the run's designs; kEveryDesign
    // when it is the template's own (skipped, not loaded, not begun,
    // replaced), said once for every design the template is run with in the
    // whole run, whatever the turns, with the first such design's result
    // path.
    static constexpr std::size_t kEveryDesign = std::size_t(-1);
    std::size_t design = kEveryDesign;
    // What the placement did: the placement used, a fallback's reason, each
    // screen's corners. Empty for results not composed.
    PlacementRecord placement;
    // Where its matte went (ScreenOptions::matte); empty when none was written.
    wxString mattePath;
    // A failure that is its matte's: the matte folder's file system refused it.
    bool matteFailed = false;
    // A Skipped outcome because the result was there already (skipExisting).
    bool existed = false;
    // Loading the template and making this result, on its worker.
    double milliseconds = 0;
};

// Everything one run needs, read-only while it lasts.
struct BatchRequest {
    // Each is put into every template and writes into its own folder; the
    // window program has one. Each template is loaded once and composed with
    // each design.
    std::vector<Design> designs;
    wxArrayString templates;  // in list order
    // For each template, which of `designs` it is run with, a flag a design;
    // empty: each with every design. A template with none is not part of the
    // run: neither begun nor reported.
    std::vector<std::vector<bool>> designsOf;
    // Only the last template of each result name is composed; the earlier
    // ones are reported Replaced without work, so that a part of a run, a
    // resumed run and a retry make what one whole run makes. Otherwise each
    // is composed, and the later result remains all the same.
    bool lastOfEachName = false;
    // Each template's result below a design's results folder, in the order of
    // `templates`: a name, or a path with '/' between its parts whose folders
    // are made as needed. Empty: each template's file name.
    wxArrayString resultNames;
    // A result whose file exists already (and its matte's, when mattes are
    // written) is not made again, but skipped, so that a run that was
    // stopped can be resumed. A unit is saved whole or not at all, so an
    // existing one is complete.
    bool skipExisting = false;
    ProtectedFiles protectedFiles;  // never written over
    RunBudget budget;               // workers, waiting saves, kept scaled sizes
    PngCompression png = PngCompression::Default;
    Placement placement = Placement::Stretch;
    Edges edges = Edges::Exact;
    // How perspective fits each screen, and whether a matte is written beside
    // each result (into each design's matteFolder).
    ScreenOptions screen;
    // JPEG quality 1..100 of JPEG results; kDefaultJpegQuality keeps the
    // library's own.
    int jpegQuality = kDefaultJpegQuality;
    // Which failures stop the run, by their code: at the first, no further
    // template is begun, and every unit not begun is reported failed with
    // that code. Null: none.
    bool (*stopsOn)(const std::string& code) = StopsTheRun;
};

// How a run talks to whoever started it. Every call comes on the thread that
// called RunBatch, never on a worker.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    // Template `index` is about to be begun, the `step`th of the run's
    // `count` (as known now: with designs in turns, a later turn skips the
    // templates that said all they had to say in an earlier one): in list
    // order, those that must run alone last, turn after turn. False stops the
    // run: neither it nor any later template is begun, and those already
    // begun are finished.
    virtual bool Step(std::size_t index, int step, int count) = 0;
    // Called while the run waits for its workers, several times a second.
    // False stops the run as Step does.
    virtual bool Wait() { return true; }
    // The outcomes of template `index`, in the order begun: each design's in
    // design order, with one that speaks for every design in place of those
    // it concerns; after a stop, for each template not begun, one NotBegun,
    // or a failure for each of its designs when a file system's refusal
    // stopped the run.
    virtual void Done(std::size_t /*index*/, const TemplateOutcome& /*outcome*/) {}
};

struct BatchFailure {
    wxString templatePath;
    wxString reason;
    std::string code;  // as TemplateOutcome's
};

struct BatchReplacement {
    wxString resultPath;
    wxString earlier;  // the template whose result was replaced
    wxString later;    // the template whose result remains
};

struct BatchReport {
    int written = 0;  // files written: a result that replaced another counts once
    int skipped = 0;   // thumbnail caches
    int existing = 0;  // results there before the run, left alone (skipExisting)
    bool cancelled = false;
    std::vector<BatchFailure> failures;
    std::vector<BatchReplacement> replacements;
    // Empty, or why the run had fewer workers than asked for: "running on 1
    // worker: ..." when the system refused every thread and the calling
    // thread did the work.
    wxString workersNote;
    // When a failure stopped the run (BatchRequest::stopsOn): its code
    // ("ENOSPC"), the folder whose file system refused ("the results
    // folder"), and the units it left untried, each among the failures.
    std::string refusedBy;
    wxString refusedIn;
    std::size_t notTried = 0;
};

// Turns every unit of `request` into its result (and matte) in the results
// folders, on the budget's workers, with the designs in the budget's turns:
// each turn reads its designs (those without a picture), runs its units and
// lets them go. Templates are begun in list order, each after a Step; two
// templates with the same result name never run at once, so the later one
// in the list remains. The files written are the same for every
// number of workers. Goes on past failures; an allocation failure is that
// template's failure. A thread the system refuses is not fatal: the run goes
// on with the workers that started, at worst on the calling thread. A file
// this run wrote may be replaced by a later template of the run even where
// `protectedFiles` would refuse it, since it lies in a templates folder.
BatchReport RunBatch(const BatchRequest& request, BatchProgress& progress);

// The name of template `index`'s result below a results folder.
wxString ResultNameOf(const BatchRequest& request, std::size_t index);

// Where `design`'s matte of the result named `resultName` goes: the result's
// name with ".png" added, in the design's matte folder; empty when the run
// writes no mattes.
wxString MattePathOf(const BatchRequest& request, const Design& design, const wxString& resultName);

// For each template of `request`, the later template whose result it gives
// way to (lastOfEachName: the last of its result name), or its own index.
std::vector<std::size_t> GivesWayTo(const BatchRequest& request);
