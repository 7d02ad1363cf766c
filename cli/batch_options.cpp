#include "cli/batch_options.h"

#include <wx/cmdline.h>

#include <cstdio>
#include <iterator>
#include <vector>

#include "cli/console_report.h"
#include "cli/option_help.h"
#include "cli/standard_output.h"
#include "cli/prefixed_message_output.h"
#include "imagefile/file_names.h"

#ifndef QUILLARO_VERSION
#define QUILLARO_VERSION "unknown"
#endif

namespace {
// More jobs than any machine has cores is a typing error; the budget lowers
// what is asked anyway to two a usable core.
constexpr long kMostJobs = 1024;
// A day: a log line less often than that is no progress line.
constexpr double kLongestProgressEvery = 86400;

// How each option is read. What --help says of it is OptionHelp's, added by
// WithHelp, so that the lines live apart from the parsing.
const wxCmdLineEntryDesc optionTable[] = {
    {wxCMD_LINE_SWITCH, "h", "help", nullptr, wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, "version", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "background", nullptr, wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_MULTIPLE},
    {wxCMD_LINE_OPTION, nullptr, "templates", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "output", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "templates-from", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "null", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "j", "jobs", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "png", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "place", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "edges", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "fit", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "up", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "light", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "matte", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "matte-folder", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "jpeg-quality", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "shard", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "keep-folders", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "skip-existing", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "dry-run", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "json", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "retry-failed", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "progress-every", nullptr, wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

// The option table with each option's line of --help.
std::vector<wxCmdLineEntryDesc> WithHelp()
{
    std::vector<wxCmdLineEntryDesc> entries(std::begin(optionTable), std::end(optionTable));
    for (wxCmdLineEntryDesc& entry : entries)
        if (entry.longName != nullptr)
            entry.description = OptionHelp(entry.longName);
    return entries;
}

// One of `names` (in the order of the enum's values) into `value`; else says
// what the option takes.
template <typename Enum>
bool ReadChoice(const wxCmdLineParser& parser, const char* option,
                const std::vector<const char*>& names, Enum& value)
{
    wxString text;
    if (!parser.Found(option, &text))
        return true;
    wxString list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) {
            value = Enum(i);
            return true;
        }
        list += wxString::Format("%s\"%s\"", i == 0 ? "" : i + 1 == names.size() ? " or " : ", ",
                                 names[i]);
    }
    ReportError(wxString::Format("--%s takes %s, not \"%s\"", option, list, text));
    return false;
}

// --fit, --up, --light, --matte and --matte-folder.
bool ReadScreenOptions(const wxCmdLineParser& parser, BatchOptions& options)
{
    ScreenOptions& screen = options.screen;
    bool good = ReadChoice(parser, "fit", {"stretch", "cover", "contain"}, screen.fit);
    good = ReadChoice(parser, "up", {"auto", "top", "right", "bottom", "left"}, screen.up) && good;
    good = ReadChoice(parser, "light", {"ignore", "keep"}, screen.keepLight) && good;
    good = ReadChoice(parser, "matte", {"none", "design", "mask"}, screen.matte) && good;
    parser.Found("matte-folder", &options.matteFolder);
    if ((screen.matte != Matte::None) != !options.matteFolder.empty()) {
        ReportError("--matte and --matte-folder go together");
        good = false;
    }
    return good;
}

bool ReadJpegQuality(const wxString& text, int& quality)
{
    long value = 0;
    if (text.empty() || !(text[0] >= '0' && text[0] <= '9') || !text.ToLong(&value) ||
        value < 1 || value > 100)
        return false;
    quality = int(value);
    return true;
}

// Every --background in order, --place, --edges, --jpeg-quality and --shard.
// False, having said what is wrong, when something is.
bool ReadDesignOptions(const wxCmdLineParser& parser, BatchOptions& options)
{
    bool good = true;
    options.backgrounds.clear();
    for (const wxCmdLineArg& argument : parser.GetArguments())
        if (argument.GetKind() == wxCMD_LINE_OPTION && argument.GetLongName() == "background" &&
            !argument.GetStrVal().empty())
            options.backgrounds.push_back(argument.GetStrVal());
    if (options.backgrounds.empty()) {
        ReportError("--background is missing");
        good = false;
    }
    good = ReadChoice(parser, "place", {"stretch", "cover", "box", "perspective"},
                      options.placement) && good;
    good = ReadChoice(parser, "edges", {"exact", "smooth"}, options.edges) && good;
    good = ReadScreenOptions(parser, options) && good;
    wxString quality;
    if (parser.Found("jpeg-quality", &quality) && !ReadJpegQuality(quality, options.jpegQuality)) {
        ReportError(wxString::Format(
            "--jpeg-quality takes a whole number from 1 to 100, not \"%s\"", quality));
        good = false;
    }
    wxString shard;
    if (parser.Found("shard", &shard) && !ParseShard(shard, options.shard)) {
        ReportError(wxString::Format(
            "--shard takes K/N, two whole numbers with 1 <= K <= N, not \"%s\"", shard));
        good = false;
    }
    return good;
}

// --templates and --templates-from with --null: at least one of the two.
bool ReadTemplateOptions(const wxCmdLineParser& parser, BatchOptions& options)
{
    parser.Found("templates", &options.templates);
    if (parser.Found("templates-from", &options.templatesFrom) && options.templatesFrom.empty()) {
        ReportError("--templates-from needs a file, or \"-\" for standard input");
        return false;
    }
    options.nullSeparated = parser.Found("null");
    if (options.nullSeparated && options.templatesFrom.empty()) {
        ReportError("--null is for the list of --templates-from");
        return false;
    }
    if (options.templates.empty() && options.templatesFrom.empty()) {
        ReportError("--templates is missing");
        return false;
    }
    return true;
}

// The switches that change what a run writes and says.
void ReadRunSwitches(const wxCmdLineParser& parser, BatchOptions& options)
{
    options.keepFolders = parser.Found("keep-folders");
    options.skipExisting = parser.Found("skip-existing");
    options.dryRun = parser.Found("dry-run");
    options.json = parser.Found("json");
    parser.Found("retry-failed", &options.retryFrom);
}

void Print(const wxString& text)
{
    PutStandardOutput(text.utf8_str());
}

ParseOutcome BadUsage()
{
    ReportError("Run quillaro-batch --help for the options.");
    return ParseOutcome::BadUsage;
}

}  // namespace

ParseOutcome ParseBatchOptions(int argc, char** argv, BatchOptions& options)
{
    // Paths are taken as the file system's bytes, not in the locale's
    // encoding, which may not reach them (LC_ALL=C) or name another file.
    std::vector<wxWCharBuffer> arguments;
    for (const wxString& argument : FileNameArguments(argc, argv))
        arguments.emplace_back(argument.wc_str());
    std::vector<wxChar*> pointers;
    for (wxWCharBuffer& argument : arguments)
        pointers.push_back(argument.data());
    const std::vector<wxCmdLineEntryDesc> entries = WithHelp();
    wxCmdLineParser parser(entries.data(), argc, pointers.data());
    parser.SetLogo(kHelpLogo);
    PrefixedMessageOutput complaints;
    wxMessageOutput* const previous = wxMessageOutput::Set(&complaints);
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);
    switch (parsed) {
    case -1:
        Print(parser.GetUsageString() + kHelpEnd);
        return ParseOutcome::Answered;
    case 0:
        break;
    default:
        return BadUsage();  // the parser has named the fault
    }
    if (parser.Found("version")) {
        Print("quillaro-batch " QUILLARO_VERSION "\n");
        return ParseOutcome::Answered;
    }
    // Checked here rather than by the parser so that --version needs none of them.
    bool complete = ReadDesignOptions(parser, options);
    complete = ReadTemplateOptions(parser, options) && complete;
    if (!parser.Found("output", &options.resultsFolder) || options.resultsFolder.empty()) {
        ReportError("--output is missing");
        complete = false;
    }
    if (!complete)
        return BadUsage();
    long jobs = 0;
    if (parser.Found("jobs", &jobs) && (jobs < 1 || jobs > kMostJobs)) {
        ReportError(wxString::Format("--jobs takes a number from 1 to %ld, not %ld", kMostJobs,
                                     jobs));
        return BadUsage();
    }
    options.jobs = static_cast<int>(jobs);
    if (!ReadChoice(parser, "png", {"default", "fast"}, options.png))
        return BadUsage();
    options.quiet = parser.Found("quiet");
    if (parser.Found("progress-every", &options.progressEvery) &&
        !(options.progressEvery >= 0 && options.progressEvery <= kLongestProgressEvery)) {
        ReportError(wxString::Format("--progress-every takes seconds from 0 to %.0f",
                                     kLongestProgressEvery));
        return BadUsage();
    }
    ReadRunSwitches(parser, options);
    return ParseOutcome::Run;
}
