/*
 * Prints a run as JSON objects, one to a line, on standard output. Line begins each object with
 * its type and time, Put adds paths, and PrintLine writes and flushes the finished object. Outcome
 * turns a TemplateOutcome into a status and hands it to Result, which a dry run calls directly and
 * which keeps a counter for each status. Summary prints those counters, so it has to come after
 * the last result; unread folders reach it only through its facts.
 */
#include "cli/json_report.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "batch/batch_run.h"
#include "cli/placement_note.h"
#include "cli/retry_list.h"
#include "common/reason_codes.h"
#include "cli/standard_output.h"
#include "compose/screen_fit.h"
#include "imagefile/file_names.h"
#include "save/ending_signals.h"

#ifndef QUILLARO_VERSION
#define QUILLARO_VERSION "unknown"
#endif

namespace {
// The key holds the readable text. Where that differs from the path, a second key ending in "_hex"
// keeps the path's bytes, so the file can still be identified.
void Put(nlohmann::ordered_json& object, const char* key, const wxString& path)
{
    const wxString readable = ReadableText(path);
    object[key] = std::string(readable.utf8_str());
    if (readable == path)
        return;
    static const char digits[] = "0123456789abcdef";
    const wxCharBuffer bytes = path.fn_str();
    std::string hex;
    // Without the casts, a byte above 127 would be negative where char is signed and would index
    // before the table. Byte 0xE9 takes digits[14] and digits[9], giving "e9".
    for (const char* p = bytes.data(); p && *p; ++p) {
        hex += digits[static_cast<unsigned char>(*p) >> 4];
        hex += digits[static_cast<unsigned char>(*p) & 15];
    }
    object[std::string(key) + "_hex"] = hex;
}

// Now, UTC, to the millisecond: 2024-05-01T12:00:00.123Z.
std::string Now()
{
    // Seconds and milliseconds both come from this one reading; two readings could fall on either
    // side of a full second.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long milliseconds = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       now.time_since_epoch())
                                       .count() %
                                   1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Date and time take 19 characters and this suffix 5, which with the final NUL fits into the
    // 32.
    std::snprintf(text + length, sizeof text - length, ".%03ldZ", milliseconds);
    return text;
}

nlohmann::ordered_json Line(const char* type)
{
    // ordered_json keeps keys in the order they are added, so type and time lead the line.
    nlohmann::ordered_json object;
    object["type"] = type;
    object["time"] = Now();
    return object;
}

nlohmann::ordered_json ShardOf(const Shard& shard)
{
    // The library makes an object, not an array, of a list of pairs that each begin with a string.
    return {{"index", shard.index}, {"count", shard.count}};
}

// Only for perspective, so that other runs print what they always printed.
void PutPlacement(nlohmann::ordered_json& object, const TemplateOutcome& outcome)
{
    const wxString note = PlacementNote(outcome.placement);
    if (!note.empty())
        object["note"] = std::string(ReadableText(note).utf8_str());
    const PlacementRecord& record = outcome.placement;
    if (!record.fallback.empty() || !record.screens.empty()) {
        nlohmann::ordered_json placement;
        placement["used"] = record.used;
        // Both arms are wrapped because ?: needs a common type; an empty fallback becomes null.
        placement["fallback"] = record.fallback.empty() ? nlohmann::ordered_json(nullptr)
                                                        : nlohmann::ordered_json(record.fallback);
        placement["screens"] = nlohmann::ordered_json::array();
        for (const ScreenRecord& screen : record.screens) {
            nlohmann::ordered_json corners = nlohmann::ordered_json::array();
            // Corners keep two decimals: 12.3456 is scaled to 1234.56, rounded to 1235 and stored
            // as 12.35.
            for (int c = 0; c < 4; ++c)
                corners.push_back({std::round(screen.x[c] * 100) / 100,
                                   std::round(screen.y[c] * 100) / 100});
            nlohmann::ordered_json one;
            one["corners"] = corners;
            one["up"] = UpName(screen.up);
            one["up_by"] = screen.upChosen ? "shape" : "option";
            one["aspect"] = std::round(screen.aspect * 1000) / 1000;
            one["fit"] = FitName(screen.fit);
            placement["screens"].push_back(one);
        }
        object["placement"] = placement;
    }
    // Stands outside the placement test, so a matte is reported even when there is no placement to
    // describe, as in a dry run.
    if (!outcome.mattePath.empty())
        Put(object, "matte", outcome.mattePath);
}

void PrintLine(const nlohmann::ordered_json& object)
{
    // Invalid UTF-8 is replaced in the output; the library's default handler would throw instead.
    const std::string line =
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    PutStandardOutput((line + "\n").c_str());
    // Flushed after each line, so a run that is cut short leaves the lines of the results it had
    // reported.
    FlushStandardOutput();
}
}  // namespace

void JsonReport::Run(const JsonRunFacts& facts)
{
    nlohmann::ordered_json object = Line("run");
    object["version"] = QUILLARO_VERSION;
    object["shard"] = ShardOf(facts.shard);
    object["templates"] = facts.templates;
    object["designs"] = facts.designs;
    object["workers"] = facts.workers;
    if (facts.memoryBound > 0)
        object["memory_bound"] = facts.memoryBound;
    else
        object["memory_bound"] = nullptr;
    object["dry_run"] = facts.dryRun;
    if (facts.retryFrom.empty()) {
        object["retry_from"] = nullptr;
    } else {
        Put(object, "retry_from", facts.retryFrom);
        object["left_out"] = facts.leftOut;
    }
    PrintLine(object);
}

void JsonReport::Result(const wxString& templatePath, const wxString& design,
                        const UnitName& unit, const wxString& resultPath, const char* status,
                        const wxString& reason,
                        const std::string& code, std::uint64_t bytes, double milliseconds,
                        const TemplateOutcome* outcome)
{
    // The status text selects the counter, and text not listed here lands in `failed` without
    // getting a retryable key. A new status therefore needs its own arm.
    int& counter = std::strcmp(status, "written") == 0    ? written
                   : std::strcmp(status, "replaced") == 0 ? replaced
                   : std::strcmp(status, "skipped") == 0  ? skipped
                   : std::strcmp(status, "planned") == 0  ? planned
                                                          : failed;
    ++counter;
    const bool failure = std::strcmp(status, "failed") == 0;
    if (failure && MayPassOnRetry(code))
        ++retryable;
    nlohmann::ordered_json object = Line("result");
    Put(object, "template", templatePath);
    if (design.empty())
        object["design"] = nullptr;
    else
        Put(object, "design", design);
    Put(object, "output", resultPath);
    Put(object, "template_name", unit.templateName);
    Put(object, "design_name", unit.designName);
    object["status"] = status;
    object["reason"] = std::string(ReadableText(reason).utf8_str());
    if (code.empty())
        object["code"] = nullptr;
    else
        object["code"] = code;
    if (failure)
        object["retryable"] = MayPassOnRetry(code);
    object["bytes"] = bytes;
    // Adding 0.5 before the cast rounds to the nearest whole number: 12.6 becomes 13.1 and is cut
    // to 13.
    object["milliseconds"] = static_cast<std::int64_t>(milliseconds + 0.5);
    if (outcome)
        PutPlacement(object, *outcome);
    PrintLine(object);
}

void JsonReport::Outcome(const wxString& templatePath, const wxString& design,
                         const UnitName& unit, const TemplateOutcome& outcome)
{
    const char* status = "failed";
    std::uint64_t bytes = 0;
    switch (outcome.kind) {
    case TemplateOutcome::Written: {
        status = "written";
        struct stat st;
        // If stat fails, bytes stays 0 and the result still counts as written.
        if (stat(outcome.resultPath.fn_str(), &st) == 0)
            bytes = static_cast<std::uint64_t>(st.st_size);
        break;
    }
    case TemplateOutcome::Skipped:
        status = "skipped";
        break;
    case TemplateOutcome::Replaced:
        status = "replaced";
        break;
    case TemplateOutcome::Failed:
        break;
    case TemplateOutcome::NotBegun:
        // No line and no count: a template that was not begun has no result to report.
        return;
    }
    wxString reason = outcome.reason;
    // Fills in only an empty reason; a skipped outcome that brings its own keeps it.
    if (outcome.kind == TemplateOutcome::Skipped && reason.empty())
        reason = "a thumbnail cache (db)";
    Result(templatePath, design, unit, outcome.resultPath, status, reason, outcome.code, bytes,
           outcome.milliseconds, &outcome);
}

void JsonReport::Folder(const wxString& path, const std::string& code)
{
    nlohmann::ordered_json object = Line("folder");
    Put(object, "path", path);
    object["status"] = "not_read";
    object["reason"] = "the folder cannot be read, so its templates are missing";
    object["code"] = code;
    // Retryable here applies to the folder alone and does not add to the summary's retryable
    // count, which Result keeps.
    object["retryable"] = MayPassOnRetry(code);
    PrintLine(object);
}

void JsonReport::Summary(const JsonSummaryFacts& facts) const
{
    nlohmann::ordered_json object = Line("summary");
    object["summary"] = true;
    object["written"] = written;
    object["replaced"] = replaced;
    object["skipped"] = skipped;
    object["failed"] = failed;
    object["retryable"] = retryable;
    // The key is absent at zero, so readers must not expect it in each summary.
    if (planned > 0)
        object["planned"] = planned;
    object["failed_before"] = facts.failedBefore;
    object["folders_not_read"] = facts.foldersNotRead;
    object["workers"] = facts.workers;
    object["shard"] = ShardOf(facts.shard);
    object["seconds"] = facts.seconds;
    object["exit_status"] = facts.exitStatus;
    // Both keys appear only when a signal number is given; their absence means that no signal was
    // recorded.
    if (facts.stoppedBy != 0) {
        object["stopped"] = true;
        object["signal"] = std::string(SignalName(facts.stoppedBy).utf8_str());
    }
    PrintLine(object);
}
