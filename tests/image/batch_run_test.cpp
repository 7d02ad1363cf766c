#include <gtest/gtest.h>

#include <unistd.h>
#include <wx/image.h>

#include "compose/batch_run.h"
#include "compose/protected_files.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/temp_working_dir.h"

namespace {
// Goes on until step `stopAt`, recording the steps it was asked about.
class ScriptedProgress : public BatchProgress {
public:
    explicit ScriptedProgress(int stopAt = 0) : stopAt(stopAt) {}
    bool Step(int step, int count) override
    {
        steps.push_back(step);
        lastCount = count;
        return step != stopAt;
    }
    std::vector<int> steps;
    int lastCount = -1;

private:
    int stopAt;
};

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.IsOk());
        ASSERT_TRUE(wxFileName::Mkdir("Templates/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir("out"));
        AddTemplate("Templates/sub/a.png", 30, wxBITMAP_TYPE_PNG);
        AddTemplate("Templates/b.bmp", 60, wxBITMAP_TYPE_BMP);
        AddTemplate("Templates/a.png", 90, wxBITMAP_TYPE_PNG);
        AddTemplate("Templates/c.gif", 120, wxBITMAP_TYPE_PNG);  // PNG inside, GIF out
        WriteBytes("Templates/Thumbs.db", "cache");
        WriteBytes("Templates/Thumbs.DB", "cache");
    }

    void AddTemplate(const char* name, unsigned char shade, wxBitmapType type)
    {
        paths.push_back(name);
        ASSERT_TRUE(MakeTemplate(40, 30, shade).SaveFile(paths.back(), type));
    }

    TempWorkingDir dir;
    wxArrayString paths;
    const wxImage background = MakeBackground(32, 32);  // stretched for 40 x 30
};
}  // namespace

TEST_F(BatchRunTest, WritesEachTemplateSkipsDbAndReportsWhatFailed)
{
    wxArrayString ticked = paths;
    ticked.push_back("Templates/Thumbs.db");
    ticked.push_back("Templates/Thumbs.DB");
    ScriptedProgress progress;
    const BatchReport report = RunBatch(background, ticked, ticked, "out", progress);

    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), progress.steps);
    EXPECT_EQ(6, progress.lastCount);
    EXPECT_EQ(4, report.written);
    EXPECT_EQ(1, report.skipped);
    EXPECT_FALSE(report.cancelled);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_EQ("Templates/Thumbs.DB", report.failures[0].templatePath);
    EXPECT_FALSE(report.failures[0].reason.empty());

    // Two templates named a.png: the later one in the list remains.
    EXPECT_TRUE(ImagesEqual(Expected(background, wxImage(paths[2])), wxImage("out/a.png")));
    EXPECT_TRUE(ImagesEqual(Expected(background, wxImage(paths[1])), wxImage("out/b.bmp")));
    EXPECT_EQ(0u, ReadBytes("out/c.gif").rfind("GIF8", 0));
    EXPECT_EQ(Names({"a.png", "b.bmp", "c.gif"}), FolderContents("out"));
}

TEST_F(BatchRunTest, NeverWritesOverATemplateOfTheRun)
{
    // The results folder is the templates folder: every output there would
    // replace a template, ticked or not.
    const wxArrayString all = paths;
    const std::string before = ReadBytes(paths[2]);
    const wxArrayString ticked(1, paths[0]);  // sub/a.png would land on a.png
    ScriptedProgress progress;
    const BatchReport report = RunBatch(background, ticked, all, "Templates", progress);
    EXPECT_EQ(0, report.written);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_NE(wxNOT_FOUND, report.failures[0].reason.Find("is a template"));
    EXPECT_EQ(before, ReadBytes(paths[2]));

    // The same file reached through another spelling or a link.
    ASSERT_EQ(0, symlink(paths[2].fn_str(), "link.png"));
    ASSERT_EQ(0, link(paths[1].fn_str(), "hard.bmp"));
    const ProtectedFiles protectedFiles(all);
    EXPECT_TRUE(protectedFiles.Contains("Templates/./sub/../a.png"));
    EXPECT_TRUE(protectedFiles.Contains(dir.GetPath() + "/Templates/a.png"));
    EXPECT_TRUE(protectedFiles.Contains("link.png"));
    EXPECT_TRUE(protectedFiles.Contains("hard.bmp"));
    EXPECT_FALSE(protectedFiles.Contains("Templates/Thumbs.db"));
    EXPECT_FALSE(protectedFiles.Contains("out/a.png"));

    // A subfolder of the templates folder: a.png would land on sub/a.png.
    const BatchReport intoSub =
        RunBatch(background, wxArrayString(1, paths[2]), all, "Templates/sub/", progress);
    EXPECT_EQ(0, intoSub.written);
    EXPECT_EQ(1u, intoSub.failures.size());  // sub/a.png is a template too
}

TEST_F(BatchRunTest, StopsBeforeTheStepThatIsRefused)
{
    ScriptedProgress progress(3);
    const BatchReport report = RunBatch(background, paths, paths, "out", progress);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(2, report.written);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), progress.steps);
    EXPECT_TRUE(wxFileExists("out/a.png"));  // the first template
    EXPECT_TRUE(wxFileExists("out/b.bmp"));
    EXPECT_FALSE(wxFileExists("out/c.gif"));
}

TEST(DescribeFailuresTest, ListsTheFirstFilesAndCountsTheRest)
{
    std::vector<BatchFailure> failures;
    for (int i = 0; i < 25; ++i)
        failures.push_back({wxString::Format("Templates/t%02d.png", i), "the file does not exist"});
    const wxString text = DescribeFailures(failures, 20);
    EXPECT_TRUE(text.StartsWith("25 templates gave no result:"));
    EXPECT_NE(wxNOT_FOUND, text.Find("Templates/t00.png: the file does not exist."));
    EXPECT_NE(wxNOT_FOUND, text.Find("Templates/t19.png"));
    EXPECT_EQ(wxNOT_FOUND, text.Find("Templates/t20.png"));
    EXPECT_TRUE(text.EndsWith("and 5 more."));
    EXPECT_EQ("One template gave no result:\n\nx.png: broken.",
              DescribeFailures({{"x.png", "broken"}}));
}
