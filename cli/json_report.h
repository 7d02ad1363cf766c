#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/shard.h"

struct TemplateOutcome;

// What the run line says the run is.
struct JsonRunFacts {
    Shard shard;
    std::size_t templates = 0;  // this run's (its part's, less what a retry leaves out)
    std::size_t designs = 0;
    int workers = 1;
    std::uint64_t memoryBound = 0;  // bytes the process may take; 0 when it cannot be told
    bool dryRun = false;
    wxString retryFrom;  // --retry-failed's file, or empty
    std::size_t leftOut = 0;  // units (template and design) the retry left out
};

// What names a unit of work, a template with a design, from one run to the
// next: the template's path below the templates folder (TemplatePlan's
// templateNames) and the design's file name (DesignName).
struct UnitName {
    wxString templateName;
    wxString designName;
};

// What the summary line says the run did, beside the counts of the lines.
struct JsonSummaryFacts {
    Shard shard;
    int workers = 1;
    std::size_t foldersNotRead = 0;
    // Units that failed for good in --retry-failed's run, not run again.
    std::size_t failedBefore = 0;
    double seconds = 0;
    int exitStatus = 0;
    int stoppedBy = 0;  // the signal that stopped the run, or 0
};

// What quillaro-batch --json prints on standard output: one JSON object a
// line, each with its "type": "run" first, then a "result" for each template
// and design and a "folder" for each folder of templates that could not be
// read, then the "summary". Every line has "time" (UTC, ISO 8601). Paths are
// JSON strings; a path that is not UTF-8 shows each such byte as U+FFFD, and
// its exact bytes follow in hexadecimal under the same key with "_hex" added
// ("template_hex"), so every line is valid JSON and no name is lost. Keys may
// be added to any line; docs/quillaro-batch-json.schema.json describes them.
// Called from one thread only.
class JsonReport {
public:
    void Run(const JsonRunFacts& facts);
    // One result: `status` is "written", "replaced", "skipped", "failed" or
    // "planned"; `design` may be empty; `unit` names it as --retry-failed
    // matches it ("template_name", "design_name"); `bytes` is the size of a result
    // written; `code` is TemplateOutcome's, empty for none. `outcome`, when
    // given, adds what the placement did: "note" when there is one,
    // "placement" for --place perspective (the placement used, the fallback's
    // reason or null, each screen's corners from the design's top-left
    // clockwise, its side that is up, its shape and the fit) and "matte" with
    // the matte's path when one was written.
    void Result(const wxString& templatePath, const wxString& design, const UnitName& unit,
                const wxString& resultPath, const char* status, const wxString& reason,
                const std::string& code, std::uint64_t bytes, double milliseconds,
                const TemplateOutcome* outcome = nullptr);
    // `outcome` of one design as RunBatch gives it.
    void Outcome(const wxString& templatePath, const wxString& design, const UnitName& unit,
                 const TemplateOutcome& outcome);
    // A folder of templates that could not be read, for the system's error
    // `code` ("EIO", "EACCES").
    void Folder(const wxString& path, const std::string& code);
    void Summary(const JsonSummaryFacts& facts) const;

    // Of the failed results, those whose failure may pass when run again.
    int Retryable() const { return retryable; }

private:
    int written = 0;
    int replaced = 0;
    int skipped = 0;
    int failed = 0;
    int retryable = 0;
    int planned = 0;
};
