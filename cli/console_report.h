#pragma once

#include <wx/string.h>

#include <cstddef>

struct BatchReport;
struct TemplateOutcome;

// What quillaro-batch tells the user on standard error: one line per failed
// template naming the file and the reason, one per template with a note
// (unless quiet), a progress line "[k/C] name" redrawn in place while standard
// error is a terminal, and a one-line summary of the engine's report. Called
// from one thread only, so lines never mix.
class ConsoleReport {
public:
    ConsoleReport(int count, bool quiet);

    // Template `step` (1..count) is the one now awaited.
    void Begin(int step, const wxString& name);
    void Done(const wxString& templatePath, const TemplateOutcome& outcome);
    // A folder of templates that could not be listed.
    void Unreadable(const wxString& folder);
    // A line about the run as a whole.
    void Note(const wxString& text);
    // `failedResults` counts results not written, one for each template and
    // design, as the JSON summary does.
    void Finish(const BatchReport& run, std::size_t failedResults, std::size_t unreadableFolders,
                double seconds);

private:
    void ClearProgress();

    const int count;
    const bool quiet;
    const bool progress;  // a terminal that shows the redrawn line
    bool progressShown = false;
    wxString noted;  // the template whose note was said last
};

// A one-line error on standard error, "quillaro-batch: text", with `text`
// made printable (see PrintableText).
void ReportError(const wxString& text);
