#include "cli/mockup_options.h"

#include <wx/cmdline.h>

#include "cli/batch_options.h"
#include "cli/console_report.h"

namespace {
bool ReadPlacement(const wxString& name, Placement& placement)
{
    if (name == "stretch")
        placement = Placement::Stretch;
    else if (name == "cover")
        placement = Placement::Cover;
    else if (name == "box")
        placement = Placement::Box;
    else
        return false;
    return true;
}
}  // namespace

bool ReadMockupOptions(const wxCmdLineParser& parser, BatchOptions& options)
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
        ReportError(wxString::Format("--place takes \"stretch\", \"cover\" or \"box\", not \"%s\"",
                                     place));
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
