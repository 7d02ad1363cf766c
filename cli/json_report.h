#pragma once

#include <wx/string.h>

#include <cstdint>

struct TemplateOutcome;

// What quillaro-batch --json prints on standard output: one JSON object a
// line for each template and design, then the summary as the last object.
// Paths are JSON strings; a path that is not UTF-8 shows each such byte as
// U+FFFD, and its exact bytes follow in hexadecimal under the same key with
// "_hex" added ("template_hex"), so every line is valid JSON and no name is
// lost. Called from one thread only.
class JsonReport {
public:
    // One result: `status` is "written", "replaced", "skipped", "failed" or
    // "planned"; `design` may be empty; `bytes` is the size of a result written.
    // `outcome`, when given, adds what the placement did: "note" when there is
    // one, "placement" for --place perspective (the placement used, the
    // fallback's reason or null, each screen's corners from the design's
    // top-left clockwise, its side that is up, its shape and the fit) and
    // "matte" with the matte's path when one was written.
    void Result(const wxString& templatePath, const wxString& design, const wxString& output,
                const char* status, const wxString& reason, std::uint64_t bytes,
                double milliseconds, const TemplateOutcome* outcome = nullptr);
    // `outcome` of one design as RunBatch gives it.
    void Outcome(const wxString& templatePath, const wxString& design,
                 const TemplateOutcome& outcome);
    void Summary(int workers, int unreadableFolders, double seconds) const;

private:
    int written = 0;
    int replaced = 0;
    int skipped = 0;
    int failed = 0;
    int planned = 0;
};
