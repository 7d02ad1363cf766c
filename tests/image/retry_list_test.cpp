// --retry-failed: which units (a template with a design) an earlier run's
// --json lines send to run again, however the folder is spelled, and which
// files are refused before anything is run.
#include <gtest/gtest.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "cli/retry_list.h"
#include "cli/template_plan.h"
#include "support/file_bytes.h"
#include "support/no_read_override.h"
#include "support/temp_working_dir.h"

namespace {
const char* const kRunLine = R"({"type":"run","shard":{"index":1,"count":1},"dry_run":false})";

// A result line of --json for template `name` with design `design`.
std::string Result(const std::string& name, const std::string& design, const char* status,
                   const char* code = nullptr)
{
    return R"({"type":"result","template":"elsewhere/)" + name + R"(","template_name":")" + name +
           R"(","design_name":")" + design + R"(","status":")" + status + R"(","code":)" +
           (code ? "\"" + std::string(code) + "\"" : std::string("null")) + "}\n";
}

class RetryListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work.IsOk()); }

    // Reads `text` as the file `name`; the error, empty when it was taken.
    wxString Read(const std::string& text, RetryList& list, const wxString& name = "run.jsonl")
    {
        WriteBytes(name, text);
        wxString error;
        const bool taken = list.Read(name, Shard(), error);
        EXPECT_EQ(taken, error.empty()) << error;
        return error;
    }
    TempWorkingDir work;
};
}  // namespace

TEST_F(RetryListTest, RunsAgainWhatMayPassOrNeverFinishedUnitByUnit)
{
    ASSERT_TRUE(wxFileName::Mkdir("T/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    for (const char* path : {"T/a.png", "T/sub/a.png", "T/sub/b.png", "T/c.png", "T/d.png",
                             "T/e.png", "T/\xe9.png"})  // the last one Latin-1, no UTF-8
        WriteBytes(wxString(path, *wxConvFileName), "not read");
    RetryList list;
    ASSERT_EQ("", Read(std::string(kRunLine) + "\n" +
                           Result("a.png", "sky.png", "written") +
                           Result("a.png", "sea.png", "replaced") +
                           Result("sub/b.png", "sky.png", "failed", "EIO") +
                           Result("sub/b.png", "sea.png", "skipped", "exists") +
                           Result("c.png", "sky.png", "failed", "damaged") +
                           Result("c.png", "sea.png", "failed", "damaged") +
                           Result("d.png", "sky.png", "written") +
                           // Its exact bytes in hex, beside text that shows them.
                           R"({"type":"result","template_name":"\ufffd.png",)"
                           R"("template_name_hex":"e92e706e67","design_name":"sky.png",)"
                           R"("status":"written"})" "\n" +
                           Result("\xef\xbf\xbd.png", "sea.png", "written"),
                       list));
    // Per template, the designs that run again, every template of the plan
    // kept. sub/a.png has no line and runs, though a.png, later in the plan,
    // has its result name: the run reports it replaced, without work.
    const std::map<wxString, std::vector<bool>> expected = {
        {"a.png", {false, false}},
        {"sub/a.png", {true, true}},
        {"sub/b.png", {true, false}},  // EIO may pass; sea.png's result is there
        {"c.png", {false, false}},     // damaged for good
        {"d.png", {false, true}},      // sea.png was never finished
        {"e.png", {true, true}},       // nothing was finished
        // The line for sea.png names another file, whose name shows the same.
        {wxString("\xe9.png", *wxConvFileName), {false, true}},
    };
    char here[PATH_MAX];
    ASSERT_TRUE(getcwd(here, sizeof here));
    const wxArrayString designs = Names({"sky.png", "sea.png"});
    for (const wxString& folder : {wxString("T"), wxString("./T"), wxString("T/"),
                                   wxString(here) + "/T"}) {
        TemplateSource source;
        source.folder = folder;
        TemplatePlan plan;
        wxString error;
        ASSERT_TRUE(PlanTemplates(source, plan, error)) << error;
        const UnitMask units = list.Filter(plan, designs);
        std::map<wxString, std::vector<bool>> got;
        ASSERT_EQ(units.size(), plan.templates.size()) << folder;
        ASSERT_EQ(units.size(), plan.templateNames.size()) << folder;
        ASSERT_EQ(units.size(), plan.resultNames.size()) << folder;
        for (std::size_t i = 0; i < units.size(); ++i) {
            got[plan.templateNames[i]] = units[i];
            EXPECT_TRUE(plan.templates[i].EndsWith("/" + plan.templateNames[i])) << folder;
        }
        EXPECT_EQ(expected, got) << folder;
        // a: 2, sub/b: 1, c: 2, d: 1, \xe9: 1
        EXPECT_EQ(7u, list.LeftOut()) << folder;
        EXPECT_EQ(2u, list.FailedForGood()) << folder;
    }

    // A list alone names a template by its listed path, less its "./".
    WriteBytes("list", "./T/e.png\nT/c.png\n");
    RetryList listed;
    const std::string killed = std::string(kRunLine) + "\n" +
                               Result("T/e.png", "sky.png", "written") +
                               Result("T/c.png", "sky.png", "failed", "ENOSPC") +
                               "{\"type\":\"result\",\"template_name\":\"T/";  // cut short
    ASSERT_EQ("", Read(killed, listed));
    TemplateSource source;
    source.listFile = "list";
    TemplatePlan plan;
    wxString error;
    ASSERT_TRUE(PlanTemplates(source, plan, error)) << error;
    EXPECT_EQ(Names({"T/e.png", "T/c.png"}), plan.templateNames);
    const UnitMask units = listed.Filter(plan, Names({"sky.png"}));
    EXPECT_EQ(Names({"./T/e.png", "T/c.png"}), plan.templates);  // the plan stays whole
    EXPECT_EQ((UnitMask{{false}, {true}}), units);
    EXPECT_EQ(1u, listed.LeftOut());
    EXPECT_EQ(0u, listed.FailedForGood());
}

TEST_F(RetryListTest, RefusesWhatItCannotMatchSafely)
{
    ASSERT_TRUE(wxFileName::Mkdir("folder"));
    ASSERT_EQ(0, mkfifo("pipe", 0600));  // no writer: must not block
    const std::string run = std::string(kRunLine) + "\n";
    const struct {
        const char* file;
        std::string text;  // the file's; none to read `file` as it is
        const char* said;
    } cases[] = {
        {"plan.jsonl", R"({"type":"run","shard":{"index":1,"count":1},"dry_run":true})",
         "is the plan of a dry run (--dry-run): nothing in it was tried"},
        {"folder", "", "the --retry-failed file \"folder\" is a folder, not a regular file"},
        {"pipe", "", "\"pipe\" is a pipe, not a regular file"},
        {"/dev/zero", "", "\"/dev/zero\" is a character device, not a regular file"},
        {"none.jsonl", "", "cannot read the --retry-failed file \"none.jsonl\": No such file"},
        {"junk.jsonl", "not json\n" + run, "line 1: not a line of quillaro-batch --json"},
        {"hex.jsonl",
         run + R"({"type":"result","template_name":"a","template_name_hex":"zz",)"
               R"("design_name":"s"})",
         "line 2: a name that is neither text nor bytes in hexadecimal"},
        {"odd.jsonl", run + R"({"type":"result","template_name":"a","design_name_hex":"616"})",
         "line 2: a name that is neither text nor bytes in hexadecimal"},
        {"old.jsonl", run + R"({"type":"result","template":"T/a.png","design":"s.png"})",
         "line 2: written by an earlier quillaro-batch"},
        {"part.jsonl", R"({"type":"run","shard":{"index":2,"count":3}})",
         "is the run of part 2/3, not of 1/1"},
        {"norun.jsonl", R"({"type":"summary"})", "is not the JSON of a run of quillaro-batch"},
    };
    for (const auto& c : cases) {
        RetryList list;
        wxString error;
        if (!c.text.empty())
            error = Read(c.text + "\n", list, c.file);
        else
            EXPECT_FALSE(list.Read(c.file, Shard(), error)) << c.file;
        EXPECT_NE(wxNOT_FOUND, error.Find(c.said)) << c.file << ": " << error;
        EXPECT_EQ(wxNOT_FOUND, error.Find('\n')) << error;  // one line
    }

    // A line past the bound is refused as it comes, whatever follows.
    RetryList list;
    const wxString error = Read(run + std::string(kLongestJsonLine + 1, ' ') + "\n", list);
    EXPECT_NE(wxNOT_FOUND,
              error.Find(wxString::Format("is longer than any line of quillaro-batch --json "
                                          "(%zu bytes)",
                                          kLongestJsonLine)))
        << error;

    // A file this process may not read.
    WriteBytes("locked.jsonl", run);
    ASSERT_EQ(0, chmod("locked.jsonl", 0));
    NoReadOverride asOthers;
    wxString locked;
    if (asOthers.IsOk() && !list.Read("locked.jsonl", Shard(), locked)) {
        EXPECT_NE(wxNOT_FOUND, locked.Find("cannot read the --retry-failed file \"locked.jsonl\": "
                                           "Permission denied"))
            << locked;
    }
}
