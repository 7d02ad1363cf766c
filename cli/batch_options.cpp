#include "cli/batch_options.h"

#include <wx/cmdline.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "cli/console_report.h"
#include "cli/mockup_options.h"
#include "cli/prefixed_message_output.h"
#include "imagefile/file_names.h"

#ifndef QUILLARO_VERSION
#define QUILLARO_VERSION "unknown"
#endif

namespace {
const wxCmdLineEntryDesc optionTable[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, "version", "show the version and exit", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "background",
     "a design, put into every template; give it again, or name a folder of them, for several: "
     "each then writes into OUTPUT/<its file name without extension>/",
     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_MULTIPLE},
    {wxCMD_LINE_OPTION, nullptr, "templates",
     "folder of templates; every file below it is composed", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "output", "existing folder that receives the results",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "j", "jobs", "templates composed at once (default: one a core, fewer when the "
     "largest template would not fit in memory that many times)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "png",
     "PNG compression: \"default\" (the library's own) or \"fast\" (about 5x faster, "
     "files about 1.3-1.5x larger; the same pixels)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "place",
     "where the design goes: \"stretch\" (the default: in the template's coordinates, "
     "stretched where smaller), \"cover\" (scaled, keeping its shape, to cover the box around "
     "the red pixels, centred, the overflow cut), \"box\" (scaled to exactly that box) or "
     "\"perspective\" (its corners on the corners of the red quadrilateral, a screen or poster "
     "seen at an angle; cover where the red area is no quadrilateral, said for that template)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "edges",
     "which pixels show the design: \"exact\" (the default: the red pixels only) or "
     "\"smooth\" (also the anti-aliased border around them, in proportion to their share of "
     "red, with no red fringe left)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "jpeg-quality",
     "N, 1 to 100: the quality of JPEG results (default: the library's own, 75)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "shard",
     "K/N: only part K of N of the templates, so that N runs sharing one output folder write "
     "what one run writes, each file once; a template is in part K when FNV-1a 64 of its file "
     "name's bytes, modulo N, is K - 1",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress line and no summary; errors are still shown",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

void Print(const wxString& text)
{
    std::fputs(text.utf8_str(), stdout);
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
    wxCmdLineParser parser(optionTable, argc, pointers.data());
    parser.SetLogo("quillaro-batch puts a picture, the design, into every template of a folder: "
                   "each strong-red pixel (red > 200, green < 20, blue < 20) shows the design.\n"
                   "Needs --background FILE --templates DIR --output DIR.\n");
    PrefixedMessageOutput complaints;
    wxMessageOutput* const previous = wxMessageOutput::Set(&complaints);
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);
    switch (parsed) {
    case -1:
        Print(parser.GetUsageString() + kOptionExamples);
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
    bool complete = ReadMockupOptions(parser, options);
    for (auto [name, value] : {std::pair{"templates", &options.templates},
                               std::pair{"output", &options.output}}) {
        if (!parser.Found(name, value) || value->empty()) {
            ReportError(wxString::Format("--%s is missing", name));
            complete = false;
        }
    }
    if (!complete)
        return BadUsage();
    long jobs = 0;
    if (parser.Found("jobs", &jobs) && (jobs < 1 || jobs > 1024)) {
        ReportError(wxString::Format("--jobs takes a number from 1 to 1024, not %ld", jobs));
        return BadUsage();
    }
    options.jobs = static_cast<int>(jobs);
    wxString png = "default";
    parser.Found("png", &png);
    if (png != "default" && png != "fast") {
        ReportError(wxString::Format("--png takes \"default\" or \"fast\", not \"%s\"", png));
        return BadUsage();
    }
    options.png = png == "fast" ? PngCompression::Fast : PngCompression::Default;
    options.quiet = parser.Found("quiet");
    return ParseOutcome::Run;
}
