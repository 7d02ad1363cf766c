#include "cli/json_report.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "batch/batch_run.h"
#include "cli/standard_output.h"
#include "imagefile/file_names.h"
#include "save/ending_signals.h"

namespace {
void Put(nlohmann::ordered_json& object, const char* key, const wxString& path)
{
    const wxString readable = ReadableText(path);
    object[key] = std::string(readable.utf8_str());
    if (readable == path)
        return;
    static const char digits[] = "0123456789abcdef";
    const wxCharBuffer bytes = path.fn_str();
    std::string hex;
    for (const char* p = bytes.data(); p && *p; ++p) {
        hex += digits[static_cast<unsigned char>(*p) >> 4];
        hex += digits[static_cast<unsigned char>(*p) & 15];
    }
    object[std::string(key) + "_hex"] = hex;
}

void PrintLine(const nlohmann::ordered_json& object)
{
    const std::string line =
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    PutStandardOutput((line + "\n").c_str());
    FlushStandardOutput();
}
}  // namespace

void JsonReport::Result(const wxString& templatePath, const wxString& design,
                        const wxString& resultPath, const char* status, const wxString& reason,
                        std::uint64_t bytes, double milliseconds)
{
    int& counter = std::strcmp(status, "written") == 0    ? written
                   : std::strcmp(status, "replaced") == 0 ? replaced
                   : std::strcmp(status, "skipped") == 0  ? skipped
                   : std::strcmp(status, "planned") == 0  ? planned
                                                          : failed;
    ++counter;
    nlohmann::ordered_json object;
    Put(object, "template", templatePath);
    if (design.empty())
        object["design"] = nullptr;
    else
        Put(object, "design", design);
    Put(object, "output", resultPath);
    object["status"] = status;
    object["reason"] = std::string(ReadableText(reason).utf8_str());
    object["bytes"] = bytes;
    object["milliseconds"] = static_cast<std::int64_t>(milliseconds + 0.5);
    PrintLine(object);
}

void JsonReport::Outcome(const wxString& templatePath, const wxString& design,
                         const TemplateOutcome& outcome)
{
    const char* status = "failed";
    std::uint64_t bytes = 0;
    switch (outcome.kind) {
    case TemplateOutcome::Written: {
        status = outcome.replaced.empty() ? "written" : "replaced";
        struct stat st;
        if (stat(outcome.resultPath.fn_str(), &st) == 0)
            bytes = static_cast<std::uint64_t>(st.st_size);
        break;
    }
    case TemplateOutcome::Skipped:
        status = "skipped";
        break;
    case TemplateOutcome::Failed:
        break;
    case TemplateOutcome::NotBegun:
        return;
    }
    wxString reason = outcome.reason;
    if (outcome.kind == TemplateOutcome::Skipped && reason.empty())
        reason = "a thumbnail cache (db)";
    if (!outcome.replaced.empty())
        reason = "replaced the result of " + outcome.replaced;
    Result(templatePath, design, outcome.resultPath, status, reason, bytes, outcome.milliseconds);
}

void JsonReport::Summary(int workers, int unreadableFolders, double seconds, int stoppedBy) const
{
    nlohmann::ordered_json object;
    object["summary"] = true;
    object["written"] = written;
    object["replaced"] = replaced;
    object["skipped"] = skipped;
    object["failed"] = failed;
    if (planned > 0)
        object["planned"] = planned;
    object["folders_not_read"] = unreadableFolders;
    object["workers"] = workers;
    object["seconds"] = seconds;
    if (stoppedBy != 0) {
        object["stopped"] = true;
        object["signal"] = std::string(SignalName(stoppedBy).utf8_str());
    }
    PrintLine(object);
}
