/*
 * Checks and stores the options that say which designs to use, how they are placed and which part
 * of the templates is taken. ReadMockupOptions reports a bad value and carries on, so that one run
 * can show several mistakes together. An option that is not given leaves its field as the caller
 * set it, except for the backgrounds, which are rebuilt from nothing. On false, `options` may
 * already hold some of the new values.
 */
#include "cli/mockup_options.h"

#include <wx/cmdline.h>

#include "cli/batch_options.h"
#include "cli/console_report.h"

namespace {
// The match is exact and case-sensitive, so "Cover" is refused; `placement` is then left as it
// was.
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

bool ReadJpegQuality(const wxString& text, int& quality)
{
    long value = 0;
    // ToLong alone would also take a sign or leading blanks, so the first character has to be a
    // digit: "90" and "090" give 90, while "+90", " 90", "90%", "0" and "101" are refused. The
    // range is checked on the long, before the narrowing to int.
    if (text.empty() || !(text[0] >= '0' && text[0] <= '9') || !text.ToLong(&value) ||
        value < 1 || value > 100)
        return false;
    quality = int(value);
    return true;
}
}  // namespace

bool ReadMockupOptions(const wxCmdLineParser& parser, BatchOptions& options)
{
    bool good = true;
    options.backgrounds.clear();
    // Found gives one value for an option, so a repeated --background is gathered from the
    // argument list, which keeps the order typed. Empty values are passed over: --background "" on
    // its own counts as missing.
    for (const wxCmdLineArg& argument : parser.GetArguments())
        if (argument.GetKind() == wxCMD_LINE_OPTION && argument.GetLongName() == "background" &&
            !argument.GetStrVal().empty())
            options.backgrounds.push_back(argument.GetStrVal());
    if (options.backgrounds.empty()) {
        ReportError("--background is missing");
        good = false;
    }
    wxString place;
    // The && runs the check only when the option was given; otherwise the still empty `place`
    // would be reported as a bad value.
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

// Neighbouring literals join into one string, so a command split over two of them needs the space
// at the end of the first, and each printed line its own \n. The header's extern declaration is
// what makes this const visible outside the file.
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
    "  JPEG results at quality 90:\n"
    "    quillaro-batch --jpeg-quality 90 --background moon.jpg --templates Templates "
    "--output results\n"
    "  Part 2 of 4, say on the second of four machines sharing the folder results:\n"
    "    quillaro-batch --shard 2/4 --background designs --templates Templates --output results\n"
    "  All four parts at once with GNU parallel:\n"
    "    parallel quillaro-batch --quiet --shard {}/4 --background designs "
    "--templates Templates --output results ::: 1 2 3 4\n"
    "  Two templates at a time:\n"
    "    quillaro-batch -j 2 --background moon.jpg --templates Templates --output results\n"
    "  PNG results five times quicker, a little larger:\n"
    "    quillaro-batch --png fast --background moon.jpg --templates Templates --output results\n"
    "  Nothing on the terminal but the errors:\n"
    "    quillaro-batch --quiet --background moon.jpg --templates Templates --output results\n"
    "  The version:\n"
    "    quillaro-batch --version\n";
