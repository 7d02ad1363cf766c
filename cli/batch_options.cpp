#include "cli/batch_options.h"

#include <wx/cmdline.h>

#include <cstdio>
#include <vector>

#include "cli/console_report.h"
#include "cli/standard_output.h"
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
    {wxCMD_LINE_OPTION, nullptr, "templates-from",
     "FILE: the templates listed in FILE (\"-\": standard input), one path a line, as its bytes; "
     "without --templates they are taken in the list's order (of two with one result name, "
     "only the later is composed), and the listed templates and every file in their folders are never written "
     "over; with --templates, each line names a file below that folder, relative to it, and "
     "the folder's order and protection stay",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "null", "the list of --templates-from ends each path with a NUL "
     "byte (find -print0), not a newline", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "j", "jobs", "templates composed at once (default: one a core, fewer when the "
     "largest template would not fit in memory that many times, or a limit on processes leaves "
     "fewer threads); a template too large for the memory the process may take fails at once "
     "(ENOMEM), one needing more than half of it is composed last, alone; the files are the same "
     "for any number",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "png",
     "PNG compression: \"default\" (the library's own bytes) or \"fast\" (libdeflate: about half "
     "the CPU time, files at most about 1 % larger (0.2 % in all over photos, "
     "mock-ups and the example templates); the same pixels)",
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
    {wxCMD_LINE_OPTION, nullptr, "fit",
     "with --place perspective, how the design fills each screen, measured in the screen's "
     "own plane (its shape: the mean length of its sides across over that of its sides down): "
     "\"stretch\" (the default: its corners on the screen's), \"cover\" (its shape kept, "
     "filling the screen, centred, the overflow cut) or \"contain\" (its shape kept, whole "
     "inside the screen, centred, the rest black)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "up",
     "with --place perspective, which side of each screen, as the picture shows it, is the "
     "design's top: \"auto\" (the default: the way up whose shape fits the design's best; "
     "when both fit within 10 %, the side that faces most nearly up), \"top\", \"right\", "
     "\"bottom\" or \"left\"; a design turned by auto is said for that template",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "light",
     "with --place perspective, \"keep\" lays the template's glare and shade over the design: "
     "against the screen's median key red kr and median min(green, blue) kw, a screen pixel "
     "(r, g, b) has highlight h = max(0, (min(g, b) - kw) / (255 - kw)) and shade "
     "s = max(0, (kr - r) / kr), and shows (1 - h)(1 - s) design + 255 h. Default \"ignore\": "
     "the design's own colours. Either way, pixels inside a screen that are near the key red "
     "(red >= 100, red at least 70 above green and blue, green and blue within 48) show the "
     "design",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "matte",
     "also write, for each result, into --matte-folder: \"design\" (the design as placed, "
     "as a PNG with alpha: opaque on the red area, partly so on its border with --edges "
     "smooth, clear elsewhere) or \"mask\" (that alpha as a grey PNG). Each is named after "
     "its result with \".png\" added (a.jpg gives a.jpg.png), in the same subfolders",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "matte-folder",
     "DIR: the existing, readable and writable folder that receives the mattes, never the "
     "output folder nor one inside it or holding it, so that no matte takes a result's name, "
     "nor the templates or design folders or one inside them; with several designs, each has "
     "its subfolder there as in the output folder. A result and its matte are one unit: both "
     "are put in place or neither",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "jpeg-quality",
     "N, 1 to 100: the quality of JPEG results (default: the library's own, 75)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "shard",
     "K/N: only part K of N of the templates, so that N runs sharing one results folder write "
     "what one run writes, each file once; a template is in part K when FNV-1a 64 of its file "
     "name's bytes, modulo N, is K - 1",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "keep-folders",
     "results keep the template's subfolders: OUTPUT/product001/front.png, folders made as needed "
     "(never outside OUTPUT); a shard then hashes that path, not the file name. Default: every "
     "result straight in OUTPUT, as the window program writes",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "skip-existing",
     "a unit whose result (and matte) exists already is not made again and counts as skipped, "
     "so a run that was stopped resumes (units are saved whole or not at all)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "dry-run",
     "write nothing and make no folder: print each unit that the run would write (template, a "
     "tab, the result and, with --matte, a tab and the matte), and how many templates each part "
     "of --shard holds; reads no picture",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "json",
     "one JSON object a line on standard output, each with \"type\" and \"time\": first the "
     "run (version, shard, templates, designs, workers, memory_bound), then a result for each "
     "unit, a template with a design: template, design, output, template_name (its path below "
     "the templates folder), design_name, status (written, replaced: a later template has its "
     "result name, skipped, failed; planned with --dry-run), reason, code (ENOSPC, EIO, EMFILE, "
     "damaged, unsupported, exists...), bytes, milliseconds; a folder line with its code for "
     "each folder not read; then the summary. A path that is not UTF-8 has U+FFFD for each such byte, and its exact "
     "bytes in hexadecimal under the same key with \"_hex\" added. The man page has the schema",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "retry-failed",
     "FROM.jsonl: the --json lines of an earlier run of the same options (a regular file, not "
     "a --dry-run's); runs again only the units (a template, by its path below the templates "
     "folder, with a design, by its file name) that failed there for a reason that may pass (a "
     "full disk or quota, an I/O error, too many open files, memory) and those it never "
     "finished (stopped or killed), not a damaged or unsupported one",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "progress-every",
     "SECONDS: where standard error is no terminal (a scheduler's log), a line every SECONDS "
     "saying how many templates are done and failed, the time so far and about how long is "
     "left (default 10; 0 for none); on a terminal the line redrawn in place stays",
     wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress lines and no summary; errors are still shown",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

// Examples of every option, for the end of --help.
const char* const kOptionExamples =
    "\nExamples:\n"
    "  Every template below Templates with moon.jpg in its red area, into results:\n"
    "    quillaro-batch --background moon.jpg --templates Templates --output results\n"
    "  Two designs: results/moon/ and results/sun/ get a result of each template:\n"
    "    quillaro-batch --background moon.jpg --background sun.png --templates Templates "
    "--output results\n"
    "  Every image file of the folder designs (not of its subfolders), each into\n"
    "  results/<its name>/:\n"
    "    quillaro-batch --background designs --templates Templates --output results\n"
    "  The design whole and undistorted, covering the box around the red pixels:\n"
    "    quillaro-batch --place cover --background moon.jpg --templates Templates "
    "--output results\n"
    "  The design scaled to exactly that box:\n"
    "    quillaro-batch --place box --background moon.jpg --templates Templates --output results\n"
    "  The design in perspective on a tilted screen or poster, with clean anti-aliased edges:\n"
    "    quillaro-batch --place perspective --edges smooth --background moon.jpg "
    "--templates Templates --output results\n"
    "  Phone photographs: several screens, hands over corners, glare kept, the design's\n"
    "  shape kept, and its mattes in mattes/:\n"
    "    quillaro-batch --place perspective --edges smooth --fit cover --light keep "
    "--matte design --matte-folder mattes --background moon.jpg --templates Templates "
    "--output results\n"
    "  JPEG results at quality 90:\n"
    "    quillaro-batch --jpeg-quality 90 --background moon.jpg --templates Templates "
    "--output results\n"
    "  Part 2 of 4, say on the second of four machines sharing the folder results:\n"
    "    quillaro-batch --shard 2/4 --background designs --templates Templates --output results\n"
    "  All four parts at once with GNU parallel:\n"
    "    parallel quillaro-batch --quiet --shard {}/4 --background designs "
    "--templates Templates --output results ::: 1 2 3 4\n"
    "  The same on two machines over ssh; the folders must have the same paths on both:\n"
    "    parallel --sshlogin node1,node2 --workdir . quillaro-batch --quiet --skip-existing "
    "--shard {}/4 --background designs --templates Templates --output results ::: 1 2 3 4\n"
    "  As a Slurm job array (sbatch --array=1-4), each task on its job's CPUs and memory;\n"
    "  the 4 is the job's, so sbatch --array=3 reruns part 3 alone:\n"
    "    quillaro-batch --skip-existing --shard \"$SLURM_ARRAY_TASK_ID/4\" "
    "--background designs --templates Templates --output results\n"
    "  As a Kubernetes indexed Job of 4 (the index counts from 0; a shell adds the 1):\n"
    "    command: [\"sh\", \"-c\"], args: [\"exec quillaro-batch --shard "
    "\\\"$((JOB_COMPLETION_INDEX + 1))/4\\\" --background designs --templates Templates "
    "--output results\"]\n"
    "  What part 1 of 8 would write, and how many templates each part holds:\n"
    "    quillaro-batch --dry-run --shard 1/8 --background designs --templates Templates "
    "--output results\n"
    "  The templates that find lists, NUL-separated, from standard input:\n"
    "    find Templates -name '*.png' -print0 | quillaro-batch --templates-from - --null "
    "--background moon.jpg --output results\n"
    "  A catalogue of product folders: results/product001/front.png, ...:\n"
    "    quillaro-batch --keep-folders --background moon.jpg --templates Catalogue "
    "--output results\n"
    "  Resume a run that was stopped; one JSON object a line for each result:\n"
    "    quillaro-batch --skip-existing --json --background moon.jpg --templates Templates "
    "--output results\n"
    "  Again only what failed in run.jsonl for a reason that may pass (a full disk...):\n"
    "    quillaro-batch --retry-failed run.jsonl --json --background moon.jpg "
    "--templates Templates --output results > retry.jsonl\n"
    "  Two templates at a time:\n"
    "    quillaro-batch -j 2 --background moon.jpg --templates Templates --output results\n"
    "  PNG results in about half the CPU time, the same pixels:\n"
    "    quillaro-batch --png fast --background moon.jpg --templates Templates --output results\n"
    "  Nothing on the terminal but the errors:\n"
    "    quillaro-batch --quiet --background moon.jpg --templates Templates --output results\n"
    "  The version:\n"
    "    quillaro-batch --version\n"
    "\nExit status:\n"
    "  0  every result was written (or skipped as asked)\n"
    "  1  some template failed for good (damaged, unsupported, missing...; the others were\n"
    "     written), a folder of templates could not be read, or there were no templates;\n"
    "     also when results that may pass failed beside them\n"
    "  2  the run could not be used: bad options, an unusable design or folder, a list or\n"
    "     --retry-failed file that cannot be read; nothing was written\n"
    "  3  some results failed for a reason that may pass (full disk, quota, I/O error, too\n"
    "     many open files, memory) and none for good: run again, or --retry-failed\n"
    "  128+N  ended by signal N; the results finished stay\n";

bool ReadPlacement(const wxString& name, Placement& placement)
{
    if (name == "stretch")
        placement = Placement::Stretch;
    else if (name == "cover")
        placement = Placement::Cover;
    else if (name == "box")
        placement = Placement::Box;
    else if (name == "perspective")
        placement = Placement::Perspective;
    else
        return false;
    return true;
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
    wxString place;
    if (parser.Found("place", &place) && !ReadPlacement(place, options.placement)) {
        ReportError(wxString::Format(
            "--place takes \"stretch\", \"cover\", \"box\" or \"perspective\", not \"%s\"", place));
        good = false;
    }
    wxString edges;
    if (parser.Found("edges", &edges)) {
        if (edges == "exact" || edges == "smooth") {
            options.edges = edges == "smooth" ? Edges::Smooth : Edges::Exact;
        } else {
            ReportError(wxString::Format("--edges takes \"exact\" or \"smooth\", not \"%s\"", edges));
            good = false;
        }
    }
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
    wxCmdLineParser parser(optionTable, argc, pointers.data());
    parser.SetLogo("quillaro-batch puts a picture, the design, into every template of a folder: "
                   "each strong-red pixel (red > 200, green < 20, blue < 20) shows the design.\n"
                   "Needs --background FILE --templates DIR (or --templates-from FILE) "
                   "--output DIR.\n");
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
    bool complete = ReadDesignOptions(parser, options);
    complete = ReadTemplateOptions(parser, options) && complete;
    if (!parser.Found("output", &options.resultsFolder) || options.resultsFolder.empty()) {
        ReportError("--output is missing");
        complete = false;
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
    if (parser.Found("progress-every", &options.progressEvery) &&
        !(options.progressEvery >= 0 && options.progressEvery <= 86400)) {
        ReportError("--progress-every takes seconds from 0 to 86400");
        return BadUsage();
    }
    ReadRunSwitches(parser, options);
    return ParseOutcome::Run;
}
