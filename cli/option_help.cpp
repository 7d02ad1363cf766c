/*
 * Holds the texts of --help: a table with a short description for each long option name, and the
 * blocks that go before and after the options. OptionHelp searches the table, while the two blocks
 * are plain constants. All of it is string literals, so there is nothing to set up or free, and
 * the pointers stay good for the whole run.
 */
#include "cli/option_help.h"

#include <cstring>

namespace {

struct OptionLine {
    const char* name;  // the long name
    const char* help;
};

// Names stand without their dashes. The order has no effect on a lookup, but of two entries with
// one name only the first would be found. Defaults and accepted values are typed into the text, so
// a change to what an option takes, such as the 1 to 100 of jpeg-quality, has to be repeated here.
const OptionLine kOptionLines[] = {
    {"help", "show this help and exit"},
    {"version", "show the version and exit"},
    {"background", "a design, put into every template; again, or a folder of them, for several"},
    {"templates", "folder of templates; every file below it is composed"},
    {"output", "existing folder that receives the results"},
    {"templates-from", "FILE: the templates it lists, one path a line (\"-\": standard input)"},
    {"null", "the list of --templates-from ends each path with a NUL byte (find -print0)"},
    {"jobs", "templates composed at once (default: one a core, fewer when memory is short)"},
    {"png", "PNG compression: \"default\" (the library's own bytes) or \"fast\" (libdeflate)"},
    {"place",
     "where the design goes: \"stretch\" (default), \"cover\", \"box\" or \"perspective\""},
    {"edges", "which pixels show the design: \"exact\" (default: the red ones) or \"smooth\""},
    {"fit",
     "with perspective, how the design fills a screen: \"stretch\" (default), \"cover\" or "
     "\"contain\""},
    {"up",
     "with perspective, the design's top: \"auto\" (default), \"top\", \"right\", \"bottom\" or "
     "\"left\""},
    {"light", "with perspective, \"keep\" lays the template's glare and shade over the design"},
    {"matte", "also write each result's matte into --matte-folder: \"design\" or \"mask\""},
    {"matte-folder",
     "DIR: existing folder for the mattes, apart from every other folder of the run"},
    {"jpeg-quality", "N, 1 to 100: the quality of JPEG results (default: the library's own, 75)"},
    {"shard", "K/N: only part K of N of the templates, by FNV-1a 64 of the file name"},
    {"keep-folders", "results keep the templates' subfolders below OUTPUT"},
    {"skip-existing", "a unit whose files exist is not made again, so a stopped run resumes"},
    {"dry-run",
     "write nothing: print what the run would write, and how many templates each part holds"},
    {"json", "one JSON object a line on standard output: the run, each unit, the summary"},
    {"retry-failed", "FROM.jsonl: again only what failed there for a reason that may pass"},
    {"progress-every", "SECONDS between progress lines where standard error is no terminal"},
    {"quiet", "no progress lines and no summary; errors are still shown"},
};

}  // namespace

// Compares whole names from the top of the table, minding case: "jobs" finds its line, while
// "job", "Jobs" and "--jobs" do not. `name` must not be null, since strcmp reads it.
const char* OptionHelp(const char* name)
{
    for (const OptionLine& line : kOptionLines)
        if (std::strcmp(line.name, name) == 0)
            return line.help;
    // An empty string can be used as text without a null test, but a misspelt name then shows as a
    // missing description, not as an error.
    return "";
}

// The colour bounds are typed in, not taken from a constant, so a change to the red test has to be
// repeated here. As worded they are strict: red 201 with green and blue 19 shows the design, red
// 200 does not.
const char* const kHelpLogo =
    "quillaro-batch puts a picture, the design, into every template of a folder: "
    "each strong-red pixel (red > 200, green < 20, blue < 20) shows the design.\n"
    "Needs --background FILE --templates DIR (or --templates-from FILE) --output DIR.\n";

// GNU parallel replaces {} by each value after :::, so that example runs shards 1/4 to 4/4. For
// 128+N, SIGINT (2) gives 130 and SIGTERM (15) gives 143. Several examples also stand in
// kOptionExamples, so a renamed option has to be changed in both.
const char* const kHelpEnd =
    "\nExamples:\n"
    "  Every template below Templates with moon.jpg in its red area, into results:\n"
    "    quillaro-batch --background moon.jpg --templates Templates --output results\n"
    "  Every image file of the folder designs, each into results/<its name>/:\n"
    "    quillaro-batch --background designs --templates Templates --output results\n"
    "  The design in perspective on a tilted screen or poster, with clean anti-aliased edges:\n"
    "    quillaro-batch --place perspective --edges smooth --background moon.jpg "
    "--templates Templates --output results\n"
    "  All four parts at once with GNU parallel:\n"
    "    parallel quillaro-batch --quiet --shard {}/4 --background designs "
    "--templates Templates --output results ::: 1 2 3 4\n"
    "  Again only what failed in run.jsonl for a reason that may pass (a full disk...):\n"
    "    quillaro-batch --retry-failed run.jsonl --json --background moon.jpg "
    "--templates Templates --output results > retry.jsonl\n"
    "\nUnits:\n"
    "  Each template with each design is one unit: its result and its matte are put in place\n"
    "  together or not at all, with one --json line. Of templates with one result name only\n"
    "  the last is composed. --retry-failed knows a unit by the template's path below the\n"
    "  templates folder and the design's file name. A template too large for the memory the\n"
    "  process may take fails at once (ENOMEM). Closed standard streams get /dev/null.\n"
    "\nExit status:\n"
    "  0  every result was written (or skipped as asked)\n"
    "  1  some template failed for good, or a folder of templates could not be read for good\n"
    "  2  the run could not be used (bad options, an unusable design or folder); nothing written\n"
    "  3  some results failed, or a folder was not read, for a reason that may pass:\n"
    "     run again, or --retry-failed\n"
    "  128+N  ended by signal N; the results finished stay\n"
    "\nman quillaro-batch says each option in full, with more examples.\n";
