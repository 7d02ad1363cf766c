#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <wx/file.h>
#include <wx/image.h>

#include <algorithm>

#include "batch/batch_run.h"
#include "batch/end_of_run_message.h"
#include "batch/protected_files.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/temp_working_dir.h"
#include "templates/template_files.h"

namespace {
// Goes on until step `stopAt`, recording the steps it was asked about.
class ScriptedProgress : public BatchProgress {
public:
    explicit ScriptedProgress(int stopAt = 0) : stopAt(stopAt) {}
    bool Step(std::size_t, int step, int count) override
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
    EXPECT_EQ(3, report.written);  // files: a.png is written twice, counted once
    EXPECT_EQ(1, report.skipped);
    EXPECT_FALSE(report.cancelled);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_EQ("Templates/Thumbs.DB", report.failures[0].templatePath);
    EXPECT_FALSE(report.failures[0].reason.empty());

    // Two templates named a.png: the later one in the list remains, and the
    // report says so.
    ASSERT_EQ(1u, report.replacements.size());
    EXPECT_EQ("out/a.png", report.replacements[0].resultPath);
    EXPECT_EQ(paths[0], report.replacements[0].earlier);
    EXPECT_EQ(paths[2], report.replacements[0].later);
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
    for (const wxString& path : {wxString("Templates/./sub/../a.png"),
                                 dir.GetPath() + "/Templates/a.png", wxString("link.png"),
                                 wxString("hard.bmp")})
        EXPECT_EQ("a template", protectedFiles.Why(path)) << path;
    EXPECT_EQ("", protectedFiles.Why("Templates/Thumbs.db"));
    EXPECT_EQ("", protectedFiles.Why("out/a.png"));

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

// A failure that stops the run (a full disk, say) holds every later template
// back until it has been reported, even while an earlier result still waits
// for its sync; then each template not begun is reported failed with its code.
TEST_F(BatchRunTest, NothingBeginsOnceAFailureThatStopsTheRunIsMet)
{
    class Recording : public ScriptedProgress {
    public:
        void Done(std::size_t, const TemplateOutcome& outcome) override
        {
            if (outcome.kind == TemplateOutcome::Failed)
                codes.push_back(outcome.code);
        }
        std::vector<std::string> codes;
    };
    wxArrayString ticked = paths;
    ticked.Insert("Templates/Thumbs.DB", 1);
    BatchRequest request;
    request.designs.push_back({wxString(), &background, "out"});
    request.templates = ticked;
    request.protectedFiles = ProtectedFiles(ticked);
    request.budget = BudgetOfWorkers(1);  // the failure is met before the next is begun
    request.stopsOn = [](const std::string&) { return true; };  // any failure, here
    Recording progress;
    const BatchReport report = RunBatch(request, progress);
    EXPECT_EQ((std::vector<int>{1, 2}), progress.steps);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(1, report.written);
    EXPECT_EQ(Names({"a.png"}), FolderContents("out"));
    ASSERT_EQ(4u, progress.codes.size());  // the failure, then the three not begun
    EXPECT_EQ(report.refusedBy, progress.codes[0]);
    EXPECT_EQ(std::vector<std::string>(3, report.refusedBy),
              std::vector<std::string>(progress.codes.begin() + 1, progress.codes.end()));
    EXPECT_EQ(3u, report.notTried);
    EXPECT_EQ("the results folder", report.refusedIn);
}

// The workers leave syncing and renaming to an I/O thread: a result is
// reported written only once it is in place under its name, with its bytes,
// and a stop still finishes every template begun, with nothing left half done.
TEST_F(BatchRunTest, AResultIsInPlaceWhenReportedAndAStopFinishesWhatWasBegun)
{
    for (int i = 0; i < 30; ++i)
        AddTemplate(wxString::Format("Templates/sub/t%02d.png", i).c_str(), 8 * i,
                    wxBITMAP_TYPE_PNG);
    class Checking : public ScriptedProgress {
    public:
        using ScriptedProgress::ScriptedProgress;
        void Done(std::size_t index, const TemplateOutcome& outcome) override
        {
            if (outcome.kind == TemplateOutcome::NotBegun) {
                notBegun.push_back(index);
                return;
            }
            reported.push_back(index);
            if (outcome.kind == TemplateOutcome::Written &&
                !wxImage(outcome.resultPath).IsOk())
                notInPlace.push_back(outcome.resultPath);
        }
        std::vector<std::size_t> reported;
        std::vector<std::size_t> notBegun;
        wxArrayString notInPlace;
    };
    for (const int stopAt : {0, 20}) {
        SCOPED_TRACE(stopAt);
        const wxString out = wxString::Format("out%d", stopAt);
        ASSERT_TRUE(wxFileName::Mkdir(out));
        Checking progress(stopAt);
        const BatchReport report = RunBatch(background, paths, paths, out, progress, 2);
        EXPECT_TRUE(progress.notInPlace.empty()) << progress.notInPlace[0];
        const std::size_t begun = stopAt == 0 ? paths.size() : std::size_t(stopAt - 1);
        ASSERT_EQ(begun, progress.reported.size());
        for (std::size_t i = 0; i < begun; ++i)
            EXPECT_EQ(i, progress.reported[i]);  // in list order
        // Every other template is said not begun, once, in list order.
        ASSERT_EQ(paths.size() - begun, progress.notBegun.size());
        for (std::size_t i = 0; i < progress.notBegun.size(); ++i)
            EXPECT_EQ(begun + i, progress.notBegun[i]);
        EXPECT_EQ(int(begun) - 1, report.written);  // two are named a.png
        EXPECT_EQ(std::size_t(report.written), FolderContents(out).size());  // no temporaries
    }
}

// The result table and the files are the same for one worker and for four.
TEST_F(BatchRunTest, OneWorkerAndFourGiveTheSameOutcomesAndBytes)
{
    for (int i = 0; i < 12; ++i)
        AddTemplate(wxString::Format("Templates/sub/t%02d.png", i).c_str(), 10 * i,
                    wxBITMAP_TYPE_PNG);
    WriteBytes("Templates/broken.png", "not an image");
    wxArrayString ticked = paths;
    ticked.push_back("Templates/broken.png");
    ticked.push_back("Templates/Thumbs.db");
    ticked.push_back("Templates/sub/a.png");  // a.png again, after Templates/a.png
    ASSERT_TRUE(wxFileName::Mkdir("out4"));
    ScriptedProgress one, four;
    const BatchReport a = RunBatch(background, ticked, ticked, "out", one, 1);
    const BatchReport b = RunBatch(background, ticked, ticked, "out4", four, 4);

    EXPECT_EQ(one.steps, four.steps);
    EXPECT_EQ(a.written, b.written);
    EXPECT_EQ(a.skipped, b.skipped);
    EXPECT_EQ(a.cancelled, b.cancelled);
    ASSERT_EQ(a.failures.size(), b.failures.size());
    for (std::size_t i = 0; i < a.failures.size(); ++i) {
        EXPECT_EQ(a.failures[i].templatePath, b.failures[i].templatePath);
        EXPECT_EQ(a.failures[i].reason, b.failures[i].reason);
    }
    ASSERT_EQ(2u, a.replacements.size());
    ASSERT_EQ(a.replacements.size(), b.replacements.size());
    for (std::size_t i = 0; i < a.replacements.size(); ++i) {
        EXPECT_EQ(a.replacements[i].earlier, b.replacements[i].earlier);
        EXPECT_EQ(a.replacements[i].later, b.replacements[i].later);
    }
    EXPECT_EQ(paths[0], a.replacements[1].later);  // the last a.png in the list remains
    const wxArrayString written = FolderContents("out");
    EXPECT_EQ(written, FolderContents("out4"));
    for (const wxString& name : written)
        EXPECT_TRUE(ReadBytes("out/" + name) == ReadBytes("out4/" + name)) << name;
}

// Whatever lies in the templates folders when a result is saved, and the
// background picture, are never written over; every other result is.
TEST_F(BatchRunTest, NeverWritesOverTheBackgroundOrAnyFileInTheTemplatesFolders)
{
    ASSERT_TRUE(MakeBackground(32, 32).SaveFile("out/b.bmp", wxBITMAP_TYPE_BMP));
    const std::string backgroundBytes = ReadBytes("out/b.bmp");
    wxImage picture("out/b.bmp");

    BatchRequest request;
    request.designs.push_back({"out/b.bmp", &picture, "Templates"});
    request.templates = paths;
    request.protectedFiles = ProtectedFiles(wxArrayString(1, paths[2]));  // what the list knew
    request.protectedFiles.AddFolder("Templates");
    request.protectedFiles.AddFolder("Templates/sub");
    request.protectedFiles.AddFile("out/b.bmp", "the background picture");
    // Added after the list was made, where a result would land.
    ASSERT_TRUE(MakeTemplate(20, 20, 5).SaveFile("Templates/late.png", wxBITMAP_TYPE_PNG));
    const std::string late = ReadBytes("Templates/late.png");
    request.templates.push_back("Templates/sub/late.png");
    ASSERT_TRUE(MakeTemplate(20, 20, 6).SaveFile("Templates/sub/late.png", wxBITMAP_TYPE_PNG));
    const std::string before = ReadBytes(paths[2]);
    ScriptedProgress progress;
    BatchReport report = RunBatch(request, progress);
    EXPECT_EQ(0, report.written);
    ASSERT_EQ(5u, report.failures.size());
    EXPECT_NE(wxNOT_FOUND, report.failures[0].reason.Find("is a template"));
    EXPECT_NE(wxNOT_FOUND, report.failures[4].reason.Find("is a file in the templates folder"));
    EXPECT_EQ(before, ReadBytes(paths[2]));
    EXPECT_EQ(late, ReadBytes("Templates/late.png"));

    request.designs[0].resultsFolder = "out";
    report = RunBatch(request, progress);
    EXPECT_EQ(3, report.written);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_EQ("not written: \"out/b.bmp\" is the background picture", report.failures[0].reason);
    EXPECT_EQ(backgroundBytes, ReadBytes("out/b.bmp"));
}

// Files that once crashed a run or made it hang, among good templates: each is
// a failure with its reason, the run ends, and the good ones are written.
TEST_F(BatchRunTest, CrashesAndHangsBecomeFailures)
{
    const struct {
        const char* name;
        const char* reason;  // part of it
    } cases[] = {
        {"Templates/huge.png", "larger than a PNG image"},  // 64 GB, read whole it ended the run
        {"Templates/pipe.png", "not a regular file"},      // opening it to read waited forever
        {"Templates/big.bmp", "larger than a BMP image"},
    };
    {
        wxFile huge("Templates/huge.png", wxFile::write);
        huge.Write("\x89PNG\r\n\x1a\n", 8);
        ASSERT_EQ(0, ftruncate(huge.fd(), 64LL << 30));  // sparse: no disk is used
        wxFile big("Templates/big.bmp", wxFile::write);
        big.Write("BM", 2);
        ASSERT_EQ(0, ftruncate(big.fd(), 4LL << 30));
    }
    ASSERT_EQ(0, mkfifo("Templates/pipe.png", 0644));
    // Links back up the tree, which made the scan grow without end.
    ASSERT_EQ(0, symlink(".", "Templates/sub/again"));
    ASSERT_EQ(0, symlink("..", "Templates/sub/up"));

    const TemplateScan scan = ScanTemplateFolder("Templates");
    ASSERT_EQ(paths.size() + std::size(cases) + 2, scan.files.size());  // + the two .db files
    ScriptedProgress progress;
    const BatchReport report = RunBatch(background, scan.files, scan.files, "out", progress, 2);
    EXPECT_EQ(3, report.written);
    for (const auto& c : cases) {
        const auto failure = std::find_if(report.failures.begin(), report.failures.end(),
                                          [&](const BatchFailure& f) { return f.templatePath == c.name; });
        ASSERT_NE(failure, report.failures.end()) << c.name;
        EXPECT_NE(wxNOT_FOUND, failure->reason.Find(c.reason)) << failure->reason;
    }
    EXPECT_EQ(Names({"a.png", "b.bmp", "c.gif"}), FolderContents("out"));
}

TEST(DescribeRunTest, ListsTheFirstFailuresAndCountsTheRest)
{
    BatchReport report;
    for (int i = 0; i < 25; ++i)
        report.failures.push_back(
            {wxString::Format("Templates/t%02d.png", i), "the file does not exist", "ENOENT"});
    wxString details;
    const wxString text = DescribeRun(report, wxArrayString(), details, 20);
    EXPECT_TRUE(text.StartsWith("25 templates gave no result:"));
    EXPECT_NE(wxNOT_FOUND, text.Find("Templates/t00.png: the file does not exist."));
    EXPECT_NE(wxNOT_FOUND, text.Find("Templates/t19.png"));
    EXPECT_EQ(wxNOT_FOUND, text.Find("Templates/t20.png"));
    EXPECT_TRUE(text.EndsWith("and 5 more."));
    BatchReport one;
    one.failures = {{"x.png", "broken", "damaged"}};
    EXPECT_EQ("One template gave no result:\n\nx.png: broken.", DescribeRun(one, {}, details));

    // A run that a full disk stopped says so first.
    BatchReport full;
    full.refusedBy = "ENOSPC";
    full.refusedIn = "the results folder";
    full.notTried = 3;
    full.failures = {{"a.png", "cannot write the file: No space left on device", "ENOSPC"}};
    EXPECT_TRUE(DescribeRun(full, {}, details)
                    .StartsWith("The results folder's file system refused a result (ENOSPC), so "
                                "the run stopped: 3 templates were not tried. Make room and press "
                                "Go again.\n\nOne template gave no result:"));
}

TEST(DescribeRunTest, SaysEverythingAndKeepsTheWholeListForTheDetails)
{
    BatchReport report;
    for (int i = 0; i < 25; ++i)
        report.failures.push_back({wxString::Format("Templates/t%02d.png", i), "damaged", "damaged"});
    report.replacements.push_back({"out/a.png", "Templates/sub/a.png", "Templates/a.png"});
    wxString details;
    const wxString message = DescribeRun(report, Names({"Templates/locked"}), details, 20);
    EXPECT_TRUE(message.StartsWith("25 templates gave no result:")) << message;
    EXPECT_NE(wxNOT_FOUND, message.Find("and 5 more."));
    EXPECT_EQ(wxNOT_FOUND, message.Find("t20.png"));
    EXPECT_NE(wxNOT_FOUND, message.Find("A folder of templates could not be read:\n\nTemplates/locked"));
    EXPECT_TRUE(message.EndsWith("out/a.png: the result of Templates/a.png replaced that of "
                                 "Templates/sub/a.png."))
        << message;
    for (const BatchFailure& failure : report.failures)
        EXPECT_NE(wxNOT_FOUND, details.Find(failure.templatePath + ": damaged.")) << details;

    // Nothing cut, no details; nothing to say, no message.
    report.failures.resize(3);
    EXPECT_FALSE(DescribeRun(report, wxArrayString(), details, 20).empty());
    EXPECT_TRUE(details.empty());
    EXPECT_TRUE(DescribeRun(BatchReport(), wxArrayString(), details, 20).empty());
}

// However long a list is, the message names the first 20 of it; the details
// hold every list whole.
TEST(DescribeRunTest, EveryLongListIsCutInTheMessageAndWholeInTheDetails)
{
    BatchReport report;
    wxArrayString folders;
    for (int i = 0; i < 300; ++i) {
        report.replacements.push_back({wxString::Format("out/r%03d.png", i), "Templates/a/x.png",
                                       "Templates/b/x.png"});
        folders.push_back(wxString::Format("Templates/locked%03d", i));
    }
    report.failures.push_back({"Templates/broken.png", "damaged", "damaged"});
    wxString details;
    const wxString message = DescribeRun(report, folders, details, 20);
    EXPECT_TRUE(message.StartsWith("One template gave no result:\n\nTemplates/broken.png: damaged."))
        << message;
    EXPECT_NE(wxNOT_FOUND, message.Find("300 folders of templates could not be read:\n\n"
                                        "Templates/locked000\n"));
    EXPECT_NE(wxNOT_FOUND, message.Find("Templates/locked019\n\nand 280 more."));
    EXPECT_NE(wxNOT_FOUND, message.Find("\n\nout/r000.png: the result of Templates/b/x.png "
                                        "replaced that of Templates/a/x.png.\n"));
    EXPECT_TRUE(message.EndsWith("out/r019.png: the result of Templates/b/x.png replaced that of "
                                 "Templates/a/x.png.\n\nand 280 more."))
        << message;
    EXPECT_EQ(wxNOT_FOUND, message.Find("r020.png"));
    EXPECT_EQ(wxNOT_FOUND, message.Find("locked020"));
    EXPECT_LT(message.size(), 5000u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_NE(wxNOT_FOUND, details.Find(wxString::Format("Templates/locked%03d\n", i)));
        EXPECT_NE(wxNOT_FOUND, details.Find(wxString::Format("out/r%03d.png: the result", i)));
    }
    EXPECT_EQ(wxNOT_FOUND, details.Find("more."));
}

// Where the memory the process may take decides: a template too large for it
// fails in its place with the reason, without being read (it is no picture
// at all here); one near the limit is begun last, after the others, and so
// alone; the rest go as listed.
TEST_F(BatchRunTest, ATemplateTooLargeFailsUnreadAndOneNearTheLimitRunsLast)
{
    const std::uint64_t kMiB = 1 << 20;
    SystemLimits pod;  // a part limited to 150 MiB that holds 5 of it already
    pod.cores = 2;
    pod.memory = pod.certainMemory = 145 * kMiB;
    pod.openFiles = 1024;
    RunNeeds needs;
    needs.templatePixels = {0, 3000 * 3000, 0, 6000 * 6000};  // b.bmp alone, c.gif too large
    WriteBytes("Templates/c.gif", "no picture");
    class Recording : public ScriptedProgress {
    public:
        explicit Recording(std::vector<std::size_t>& begun) : begun(begun) {}
        bool Step(std::size_t index, int step, int count) override
        {
            begun.push_back(index);
            return ScriptedProgress::Step(index, step, count);
        }
        void Done(std::size_t index, const TemplateOutcome& outcome) override
        {
            outcomes.push_back({index, outcome});
        }
        std::vector<std::size_t>& begun;
        std::vector<std::pair<std::size_t, TemplateOutcome>> outcomes;
    };
    std::vector<std::size_t> begun;
    Recording recording(begun);
    BatchRequest request;
    request.designs.push_back({wxString(), &background, "out"});
    request.templates = paths;
    request.protectedFiles = ProtectedFiles(paths);
    request.budget = RunBudget(pod, needs);
    const BatchReport report = RunBatch(request, recording);
    // a.png waits for sub/a.png, which has its result name, as listed.
    EXPECT_EQ((std::vector<std::size_t>{0, 2, 3, 1}), begun);
    ASSERT_EQ(4u, recording.outcomes.size());
    EXPECT_EQ(3u, recording.outcomes[2].first);
    EXPECT_EQ(TemplateOutcome::Failed, recording.outcomes[2].second.kind);
    EXPECT_EQ("ENOMEM", recording.outcomes[2].second.code);
    EXPECT_EQ(request.budget.TooLargeReason(3), recording.outcomes[2].second.reason);
    EXPECT_EQ(1u, recording.outcomes[3].first);
    EXPECT_EQ(TemplateOutcome::Written, recording.outcomes[3].second.kind);
    EXPECT_EQ(2, report.written);  // a.png once, and b.bmp
    EXPECT_TRUE(wxFileExists("out/b.bmp"));
    EXPECT_FALSE(wxFileExists("out/c.gif"));
}
