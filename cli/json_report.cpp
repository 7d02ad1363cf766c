#include "cli/json_report.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/batch_run.h"
#include "compose/screen_fit.h"
#include "imagefile/file_names.h"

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

// Only for perspective, so that other runs print what they always printed.
void PutPlacement(nlohmann::ordered_json& object, const TemplateOutcome& outcome)
{
    if (!outcome.note.empty())
        object["note"] = std::string(ReadableText(outcome.note).utf8_str());
    const PlacementRecord& record = outcome.placement;
    if (!record.fallback.empty() || !record.screens.empty()) {
        nlohmann::ordered_json placement;
        placement["used"] = record.used;
        placement["fallback"] = record.fallback.empty() ? nlohmann::ordered_json(nullptr)
                                                        : nlohmann::ordered_json(record.fallback);
        placement["screens"] = nlohmann::ordered_json::array();
        for (const ScreenRecord& screen : record.screens) {
            nlohmann::ordered_json corners = nlohmann::ordered_json::array();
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
    if (!outcome.mattePath.empty())
        Put(object, "matte", outcome.mattePath);
}

void PrintLine(const nlohmann::ordered_json& object)
{
    const std::string line =
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}
}  // namespace

void JsonReport::Result(const wxString& templatePath, const wxString& design,
                        const wxString& output, const char* status, const wxString& reason,
                        std::uint64_t bytes, double milliseconds,
                        const TemplateOutcome* outcome)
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
    Put(object, "output", output);
    object["status"] = status;
    object["reason"] = std::string(ReadableText(reason).utf8_str());
    object["bytes"] = bytes;
    object["milliseconds"] = static_cast<std::int64_t>(milliseconds + 0.5);
    if (outcome)
        PutPlacement(object, *outcome);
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
        if (stat(outcome.outputPath.fn_str(), &st) == 0)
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
    Result(templatePath, design, outcome.outputPath, status, reason, bytes, outcome.milliseconds,
           &outcome);
}

void JsonReport::Summary(int workers, int unreadableFolders, double seconds) const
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
    PrintLine(object);
}
