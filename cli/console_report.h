#pragma once

#include <wx/string.h>

#include <chrono>
#include <cstddef>

#include "cli/shard.h"

struct BatchReport;
struct TemplateOutcome;

// What quillaro-batch tells the user on standard error: one line per failed
// template naming the file and the reason, one per template with a note
// (unless quiet), a progress line "[k/C] name" redrawn in place while standard
// error is a terminal, and a one-line summary of the engine's report. Where
// standard error is no terminal (a scheduler's log), a plain line every
// `every` seconds instead says how far the run is: "quillaro-batch: 12 of 48
// done, 1 failed, 30 s, about 90 s left". Called from one thread only, so
// lines never mix.
class ConsoleReport {
public:
    // `every` 0: no plain progress lines.
    ConsoleReport(int count, bool quiet, double every = 10);

    // Template `step` (1..count) is the one now awaited; `count` is the
    // run's as known now.
    void Begin(int step, int count, const wxString& name);
    // Template `step` has said all it has to say.
    void Finished(int step);
    // The run waits: time for a plain progress line, when one is due.
    void Tick();
    void Done(const wxString& templatePath, const TemplateOutcome& outcome);
    // A folder of templates that could not be listed.
    void Unreadable(const wxString& folder);
    // A line about the run as a whole.
    void Note(const wxString& text);
    // The summary: the counts, the time, the workers and the part of the
    // shard. `failedResults` counts results not written, one for each template
    // and design, as the JSON summary does.
    void Finish(const BatchReport& run, std::size_t failedResults, std::size_t unreadableFolders,
                double seconds, int workers, const Shard& shard);

private:
    void ClearProgress();

    int count;
    const bool quiet;
    const bool progress;  // a terminal that shows the redrawn line
    const double every;   // seconds between plain progress lines; 0 for none
    bool progressShown = false;
    wxString noted;  // the template whose note was said last
    int finished = 0;
    int failed = 0;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastLine = start;
};

// "1 worker", "2 workers".
wxString WorkersText(int workers);

// A one-line error on standard error, "quillaro-batch: text", with `text`
// made printable (see PrintableText).
void ReportError(const wxString& text);
