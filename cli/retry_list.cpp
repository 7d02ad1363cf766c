#include "cli/retry_list.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_set>
#include <vector>

namespace {
// The string under `key`, empty when there is none (or null).
std::string Text(const nlohmann::json& line, const char* key)
{
    const auto value = line.find(key);
    return value != line.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// The bytes of a path on a line: exact under "<key>_hex", else its UTF-8.
std::string PathBytes(const nlohmann::json& line, const char* key)
{
    const auto hex = line.find(std::string(key) + "_hex");
    if (hex == line.end() || !hex->is_string())
        return Text(line, key);
    const std::string& digits = hex->get_ref<const std::string&>();
    std::string bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string BytesOf(const wxString& path)
{
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() ? std::string(bytes.data()) : std::string();
}
}  // namespace

bool MayPassOnRetry(const std::string& code)
{
    static const std::unordered_set<std::string> passing = {
        "ENOSPC", "EDQUOT", "EIO",    "EMFILE",    "ENFILE", "ENOMEM",  "EAGAIN",
        "EINTR",  "EBUSY",  "ESTALE", "ETIMEDOUT", "ENOLCK", "ENOBUFS", "ECONNRESET"};
    return passing.count(code) > 0;
}

bool RetryList::Read(const wxString& from, const Shard& shard, wxString& error)
{
    std::ifstream in(from.fn_str(), std::ios::binary);
    if (!in) {
        error = wxString::Format("cannot read \"%s\": %s", from, std::strerror(errno));
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool sawRun = false;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        const bool cut = end == std::string::npos;
        if (cut)
            end = text.size();
        ++number;
        const nlohmann::json line = nlohmann::json::parse(text.begin() + long(at),
                                                          text.begin() + long(end), nullptr, false);
        at = end + 1;
        if (line.is_discarded() || !line.is_object() || !line.contains("type")) {
            if (cut)
                break;  // the line a killed run was writing
            error = wxString::Format("\"%s\", line %zu: not a line of quillaro-batch --json",
                                     from, number);
            return false;
        }
        const std::string type = Text(line, "type");
        if (type == "run") {
            sawRun = true;
            const auto part = line.find("shard");
            unsigned long index = 1, count = 1;
            if (part != line.end() && part->is_object() && part->contains("index") &&
                part->contains("count") && (*part)["index"].is_number_unsigned() &&
                (*part)["count"].is_number_unsigned()) {
                index = (*part)["index"].get<unsigned long>();
                count = (*part)["count"].get<unsigned long>();
            }
            if (index != shard.index || count != shard.count) {
                error = wxString::Format("\"%s\" is the run of part %lu/%lu, not of %lu/%lu", from,
                                         index, count, shard.index, shard.count);
                return false;
            }
        } else if (type == "result") {
            const std::string status = Text(line, "status");
            const std::string code = Text(line, "code");
            const State state = status != "failed"       ? State::Done
                                : MayPassOnRetry(code) ? State::Retry
                                                       : State::FailedForGood;
            State& known = states.emplace(PathBytes(line, "template"), state).first->second;
            // One design's failure that may pass is enough to run it again.
            if (state == State::Retry || (state == State::FailedForGood && known == State::Done))
                known = state;
        }
    }
    if (!sawRun) {
        error = wxString::Format("\"%s\" is not the JSON of a run of quillaro-batch "
                                 "(its first line names the run)", from);
        return false;
    }
    return true;
}

void RetryList::Filter(wxArrayString& templates, wxArrayString& resultNames) const
{
    std::vector<bool> run(templates.size());
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const auto known = states.find(BytesOf(templates[i]));
        run[i] = known == states.end() || known->second == State::Retry;
    }
    // From the end: whether the last template of each result name runs again.
    std::unordered_map<std::wstring, bool> laterRuns;
    for (std::size_t i = templates.size(); i-- > 0;) {
        const wxString name = resultNames.empty() ? templates[i].AfterLast('/') : resultNames[i];
        const auto later = laterRuns.find(name.ToStdWstring());
        if (later == laterRuns.end())
            laterRuns.emplace(name.ToStdWstring(), run[i]);
        else if (!later->second)
            run[i] = false;
    }
    wxArrayString keptTemplates, keptNames;
    failedForGood = leftOut = 0;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        if (!run[i]) {
            ++leftOut;
            const auto known = states.find(BytesOf(templates[i]));
            if (known != states.end() && known->second == State::FailedForGood)
                ++failedForGood;
            continue;
        }
        keptTemplates.push_back(templates[i]);
        if (!resultNames.empty())
            keptNames.push_back(resultNames[i]);
    }
    templates = keptTemplates;
    resultNames = keptNames;
}
