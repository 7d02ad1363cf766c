#include "cli/retry_list.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

#include "cli/line_reader.h"
#include "cli/template_plan.h"

namespace {
enum class Field { Found, Missing, Malformed };

// The value of a hexadecimal digit, or -1.
int DigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// The bytes of a name on a line: exact under "<key>_hex", else its UTF-8.
Field NameBytes(const nlohmann::json& line, const char* key, std::string& bytes)
{
    const auto hex = line.find(std::string(key) + "_hex");
    if (hex == line.end()) {
        const auto text = line.find(key);
        if (text == line.end())
            return Field::Missing;
        if (!text->is_string())
            return Field::Malformed;
        bytes = text->get<std::string>();
        return Field::Found;
    }
    if (!hex->is_string())
        return Field::Malformed;
    const std::string& digits = hex->get_ref<const std::string&>();
    if (digits.size() % 2 != 0)
        return Field::Malformed;
    bytes.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = DigitValue(digits[i]);
        const int low = DigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            return Field::Malformed;
        bytes += char(high * 16 + low);
    }
    return Field::Found;
}

// The string under `key`, empty when there is none (or null).
std::string Text(const nlohmann::json& line, const char* key)
{
    const auto value = line.find(key);
    return value != line.end() && value->is_string() ? value->get<std::string>() : std::string();
}

std::string BytesOf(const wxString& path)
{
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

std::string UnitKey(const std::string& templateName, const std::string& designName)
{
    return templateName + '\0' + designName;
}

// False, with `error`, when a run line is not of the run that `shard` is.
bool CheckRun(const nlohmann::json& line, const wxString& from, const Shard& shard,
              wxString& error)
{
    const auto dryRun = line.find("dry_run");
    if (dryRun != line.end() && dryRun->is_boolean() && dryRun->get<bool>()) {
        error = wxString::Format("\"%s\" is the plan of a dry run (--dry-run): nothing in it "
                                 "was tried",
                                 from);
        return false;
    }
    const auto part = line.find("shard");
    unsigned long index = 1, count = 1;
    if (part != line.end() && part->is_object() && part->contains("index") &&
        part->contains("count") && (*part)["index"].is_number_unsigned() &&
        (*part)["count"].is_number_unsigned()) {
        index = (*part)["index"].get<unsigned long>();
        count = (*part)["count"].get<unsigned long>();
    }
    if (index != shard.index || count != shard.count) {
        error = wxString::Format("\"%s\" is the run of part %lu/%lu, not of %lu/%lu", from, index,
                                 count, shard.index, shard.count);
        return false;
    }
    return true;
}
}  // namespace

bool RetryList::Read(const wxString& from, const Shard& shard, wxString& error)
{
    LineSource file;
    file.path = from;
    file.what = "the --retry-failed file";
    file.longest = kLongestJsonLine;
    file.beyondLongest = wxString::Format(
        "any line of quillaro-batch --json (%zu bytes): is it the --json of a run?",
        kLongestJsonLine);
    file.regularOnly = true;
    Lines read;
    if (!ReadLines(file, read, error))
        return false;
    bool sawRun = false;
    for (std::size_t number = 1; number <= read.lines.size(); ++number) {
        const std::string& text = read.lines[number - 1];
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object() || !line.contains("type")) {
            if (number == read.lines.size() && read.lastCut)
                break;  // the line a killed run was writing
            error = wxString::Format("\"%s\", line %zu: not a line of quillaro-batch --json",
                                     from, number);
            return false;
        }
        const std::string type = Text(line, "type");
        if (type == "run") {
            sawRun = true;
            if (!CheckRun(line, from, shard, error))
                return false;
            continue;
        }
        if (type != "result")
            continue;
        std::string templateName, designName;
        const Field templateField = NameBytes(line, "template_name", templateName);
        const Field designField = NameBytes(line, "design_name", designName);
        if (templateField == Field::Missing || designField == Field::Missing) {
            error = wxString::Format(
                "\"%s\", line %zu: written by an earlier quillaro-batch, whose lines do not name "
                "each template below its folder and each design, so its results cannot be "
                "matched safely; run again without --retry-failed (--skip-existing keeps the "
                "results in place)",
                from, number);
            return false;
        }
        if (templateField == Field::Malformed || designField == Field::Malformed) {
            error = wxString::Format("\"%s\", line %zu: a name that is neither text nor bytes in "
                                     "hexadecimal",
                                     from, number);
            return false;
        }
        const std::string status = Text(line, "status");
        const State state = status != "failed"                ? State::Done
                            : MayPassOnRetry(Text(line, "code")) ? State::Retry
                                                                 : State::FailedForGood;
        State& known = states.emplace(UnitKey(templateName, designName), state).first->second;
        // Said twice, the failure wins, and of two failures the one that may pass.
        if (state == State::Retry || (state == State::FailedForGood && known == State::Done))
            known = state;
    }
    if (!sawRun) {
        error = wxString::Format("\"%s\" is not the JSON of a run of quillaro-batch "
                                 "(its first line names the run)", from);
        return false;
    }
    return true;
}

UnitMask RetryList::Filter(const TemplatePlan& plan, const wxArrayString& designNames)
{
    std::vector<std::string> designs;
    for (const wxString& name : designNames)
        designs.push_back(BytesOf(name));
    UnitMask mask(plan.templates.size(), std::vector<bool>(designs.size()));
    failedForGood = leftOut = 0;
    for (std::size_t i = 0; i < plan.templates.size(); ++i) {
        const std::string templateName = BytesOf(plan.templateNames[i]);
        for (std::size_t d = 0; d < designs.size(); ++d) {
            const auto known = states.find(UnitKey(templateName, designs[d]));
            mask[i][d] = known == states.end() || known->second == State::Retry;
            if (mask[i][d])
                continue;
            ++leftOut;
            if (known != states.end() && known->second == State::FailedForGood)
                ++failedForGood;
        }
    }
    return mask;
}
