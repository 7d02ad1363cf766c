#include <gtest/gtest.h>

#include <unistd.h>
#include <wx/image.h>

#include "compose/batch_run.h"
#include "compose/protected_files.h"
#include "support/batch_fixtures.h"
#include "support/image_assert.h"
#include "support/scratch_dir.h"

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
        ASSERT_TRUE(wxFileName::Mkdir(dir / "Templates/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir(dir / "out"));
        AddTemplate("Templates/sub/a.png", 30, wxBITMAP_TYPE_PNG);
        AddTemplate("Templates/b.bmp", 60, wxBITMAP_TYPE_BMP);
        AddTemplate("Templates/a.png", 90, wxBITMAP_TYPE_PNG);
        AddTemplate("Templates/c.gif", 120, wxBITMAP_TYPE_PNG);  // PNG inside, GIF out
        WriteBytes(dir / "Templates/Thumbs.db", "cache");
        WriteBytes(dir / "Templates/Thumbs.DB", "cache");
    }

    void AddTemplate(const char* name, unsigned char shade, wxBitmapType type)
    {
        paths.push_back(dir / name);
        ASSERT_TRUE(MakeTemplate(40, 30, shade).SaveFile(paths.back(), type));
    }

    ScratchDir dir;
    wxArrayString paths;
    const wxImage background = MakeBackground(32, 32);  // stretched for 40 x 30
};
}  // namespace

TEST_F(BatchRunTest, WritesEachTemplateSkipsDbAndReportsWhatFailed)
{
    wxArrayString ticked = paths;
    ticked.push_back(dir / "Templates/Thumbs.db");
    ticked.push_back(dir / "Templates/Thumbs.DB");
    ScriptedProgress progress;
    const BatchReport report = RunBatch(background, ticked, ticked, dir / "out", progress);

    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), progress.steps);
    EXPECT_EQ(6, progress.lastCount);
    EXPECT_EQ(4, report.written);
    EXPECT_EQ(1, report.skipped);
    EXPECT_FALSE(report.cancelled);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_EQ(dir / "Templates/Thumbs.DB", report.failures[0].templatePath);
    EXPECT_FALSE(report.failures[0].reason.empty());

    // Two templates named a.png: the later one in the list remains.
    EXPECT_TRUE(ImagesEqual(ReferenceCompose(wxImage(paths[2]), background),
                            wxImage(dir / "out/a.png")));
    EXPECT_TRUE(ImagesEqual(ReferenceCompose(wxImage(paths[1]), background),
                            wxImage(dir / "out/b.bmp")));
    EXPECT_EQ(0u, ReadBytes(dir / "out/c.gif").rfind("GIF8", 0));
    const wxArrayString expected = [] {
        wxArrayString names;
        for (const char* n : {"a.png", "b.bmp", "c.gif"})
            names.push_back(n);
        return names;
    }();
    EXPECT_EQ(expected, FolderContents(dir / "out"));
}

TEST_F(BatchRunTest, NeverWritesOverATemplateOfTheRun)
{
    // The results folder is the templates folder: every output there would
    // replace a template, ticked or not.
    wxArrayString all = paths;
    const std::string before = ReadBytes(paths[2]);
    const wxArrayString ticked(1, paths[0]);  // sub/a.png would land on a.png
    ScriptedProgress progress;
    const BatchReport report = RunBatch(background, ticked, all, dir / "Templates", progress);
    EXPECT_EQ(0, report.written);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_NE(wxNOT_FOUND, report.failures[0].reason.Find("is a template"));
    EXPECT_EQ(before, ReadBytes(paths[2]));

    // The same file reached through another spelling or a link.
    ASSERT_EQ(0, symlink(paths[2].fn_str(), (dir / "link.png").fn_str()));
    ASSERT_EQ(0, link(paths[1].fn_str(), (dir / "hard.bmp").fn_str()));
    const ProtectedFiles protectedFiles(all);
    EXPECT_TRUE(protectedFiles.Contains(dir / "Templates/./sub/../a.png"));
    EXPECT_TRUE(protectedFiles.Contains(dir / "link.png"));
    EXPECT_TRUE(protectedFiles.Contains(dir / "hard.bmp"));
    EXPECT_FALSE(protectedFiles.Contains(dir / "Templates/Thumbs.db"));
    EXPECT_FALSE(protectedFiles.Contains(dir / "out/a.png"));

    // A subfolder of the templates folder: a.png there is no template, so it is written.
    const BatchReport intoSub =
        RunBatch(background, wxArrayString(1, paths[2]), all, dir / "Templates/sub/", progress);
    EXPECT_EQ(0, intoSub.written);
    EXPECT_EQ(1u, intoSub.failures.size());  // sub/a.png is a template too
}

TEST_F(BatchRunTest, StopsBeforeTheStepThatIsRefused)
{
    ScriptedProgress progress(3);
    const BatchReport report = RunBatch(background, paths, paths, dir / "out", progress);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(2, report.written);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), progress.steps);
    EXPECT_TRUE(wxFileExists(dir / "out/a.png"));  // the first template
    EXPECT_TRUE(wxFileExists(dir / "out/b.bmp"));
    EXPECT_FALSE(wxFileExists(dir / "out/c.gif"));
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
