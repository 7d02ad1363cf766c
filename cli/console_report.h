#pragma once

#include <wx/string.h>

struct TemplateOutcome;

// What quillaro-batch tells the user on standard error: one line per failed
// template naming the file and the reason, a progress line "[k/C] name" redrawn
// in place while standard error is a terminal, and a one-line summary. Called
// from one thread only, so lines never mix.
class ConsoleReport {
public:
    ConsoleReport(int count, bool quiet);

    // Template `step` (1..count) is the one now awaited.
    void Begin(int step, const wxString& name);
    void Done(const wxString& templatePath, const TemplateOutcome& outcome);
    // A folder of templates that could not be listed.
    void Unreadable(const wxString& folder);
    void Finish(double seconds);

    // Whether anything failed: a template, or a folder that was not read.
    bool Failed() const { return failed > 0 || unreadable > 0; }

private:
    void ClearProgress();

    const int count;
    const bool quiet;
    const bool progress;  // a terminal that shows the redrawn line
    bool progressShown = false;
    int written = 0;   // files, each once
    int replaced = 0;  // results that replaced an earlier one of the same name
    int skipped = 0;   // thumbnail caches
    int existing = 0;  // results that were there already (--skip-existing)
    int failed = 0;
    int unreadable = 0;  // folders
};

// A one-line error on standard error, "quillaro-batch: text", with `text`
// made printable (see PrintableText).
void ReportError(const wxString& text);
