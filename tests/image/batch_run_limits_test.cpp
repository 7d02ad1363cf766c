// The batch run at its edges: a stop at any moment, threads the system
// refuses, many runs in one process, and the orders that only a race would
// show otherwise.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "batch/batch_run.h"
#include "batch/end_of_run_message.h"
#include "batch/protected_files.h"
#include "imagefile/image_loading.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/peak_memory.h"
#include "support/said_by_child.h"
#include "support/temp_working_dir.h"

namespace {
// Refuses step `stopAt` and goes on otherwise.
class RefusingProgress : public BatchProgress {
public:
    explicit RefusingProgress(int stopAt = 0) : stopAt(stopAt) {}
    bool Step(std::size_t, int step, int) override { return step != stopAt; }

private:
    int stopAt;
};

// RunBatch on another thread, so that a run that never returns fails the
// test instead of hanging it.
BatchReport RunWithin(const BatchRequest& request, BatchProgress& progress, const char* what)
{
    auto run = std::async(std::launch::async, [&] { return RunBatch(request, progress); });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "the run never returned: %s\n", what);
        std::_Exit(1);  // the run's threads cannot be joined
    }
    return run.get();
}

class BatchRunLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.IsOk());
        ASSERT_TRUE(wxFileName::Mkdir("Templates/x", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir("Templates/y"));
        ASSERT_TRUE(wxFileName::Mkdir("out"));
    }

    wxString AddTemplate(const wxString& path, unsigned char shade)
    {
        EXPECT_TRUE(MakeTemplate(16, 12, shade).SaveFile(path, wxBITMAP_TYPE_PNG));
        return path;
    }

    BatchRequest Request(const wxArrayString& templates, const wxString& resultsFolder,
                         int workers)
    {
        BatchRequest request;
        request.designs.push_back({wxString(), &background, resultsFolder});
        request.templates = templates;
        request.protectedFiles = ProtectedFiles(templates);
        request.budget = BudgetOfWorkers(workers);
        return request;
    }

    TempWorkingDir dir;
    const wxImage background = MakeBackground(8, 8);
};
}  // namespace

// A stop at any step, with any number of workers: the run returns, and every
// template begun before the refused step is written, none after.
TEST_F(BatchRunLimitsTest, AStopAtAnyStepFinishesWhatWasBegunAndNothingMore)
{
    wxArrayString templates;
    for (int i = 1; i <= 4; ++i)
        templates.push_back(AddTemplate(wxString::Format("Templates/t%d.png", i), 40 * i));
    for (const int workers : {1, 2, 4})
        for (int stopAt = 1; stopAt <= 4; ++stopAt)
            for (int repeat = 0; repeat < 5; ++repeat) {  // the queue is drained at random
                const wxString out = wxString::Format("out/%d-%d-%d", workers, stopAt, repeat);
                ASSERT_TRUE(wxFileName::Mkdir(out));
                RefusingProgress progress(stopAt);
                const BatchReport report =
                    RunWithin(Request(templates, out, workers), progress, out.c_str());
                const wxString what = wxString::Format("%d workers, step %d refused", workers, stopAt);
                EXPECT_TRUE(report.cancelled) << what;
                EXPECT_EQ(stopAt - 1, report.written) << what;
                wxArrayString begun;
                for (int i = 1; i < stopAt; ++i)
                    begun.push_back(wxString::Format("t%d.png", i));
                EXPECT_EQ(begun, FolderContents(out)) << what;
            }
}

namespace {
// Runs `request` in a child process whose user may have only `tasks` threads
// at once, its own first among them, so that the system refuses the rest as a
// limit on processes does; what the run reported, as "written failures
// note". The child runs as a user of its own, for whom nothing else counts.
std::string RunWithTasks(const BatchRequest& request, BatchProgress& progress, rlim_t tasks)
{
    return SaidByChild(
        [&]() -> std::string {
            const uid_t user = 200000 + uid_t(getpid() % 50000);
            const rlimit limit{tasks, tasks};
            for (const wxString& design : {request.designs[0].resultsFolder, wxString(".")})
                chmod(design.fn_str(), 0777);
            if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                setresuid(user, user, user) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0)
                _exit(2);
            const BatchReport report = RunBatch(request, progress);
            return std::to_string(report.written) + " " + std::to_string(report.failures.size()) +
                   " " + std::string(report.workersNote.utf8_str());
        },
        "the child failed");
}
}  // namespace

// When the system refuses a thread the run goes on with those that started,
// at worst on the calling thread, and says so once. The run's own I/O thread
// takes one task when it can.
TEST_F(BatchRunLimitsTest, ThreadsTheSystemRefusesLeaveTheRunToTheOthers)
{
#if defined(__SANITIZE_THREAD__)
    // Its runtime's own threads count against the limit, and it reports the
    // toolkit's state copied into a forked child as races.
    GTEST_SKIP() << "the thread sanitizer's runtime changes what a limit on threads allows";
#endif
    if (geteuid() != 0)
        GTEST_SKIP() << "a limit on threads binds only a user other than root, which needs root";
    wxArrayString templates;
    for (int i = 1; i <= 6; ++i)
        templates.push_back(AddTemplate(wxString::Format("Templates/t%d.png", i), 30 * i));
    templates.push_back("Templates/missing.png");
    const std::string refused = "the system refused to start another thread (a limit on "
                                "processes or threads, or memory)";
    const struct {
        rlim_t tasks;
        std::string said;
    } cases[] = {
        {1, "6 1 running on 1 worker: " + refused},  // not even the I/O thread
        {2, "6 1 running on 1 worker: " + refused},  // the I/O thread, no worker
        {3, "6 1 running on 1 worker: " + refused},
        {4, "6 1 running on 2 workers: " + refused},
        {64, "6 1 "},
    };
    for (const auto& c : cases) {
        const wxString out = wxString::Format("out/%d", int(c.tasks));
        ASSERT_TRUE(wxFileName::Mkdir(out));
        RefusingProgress progress;
        EXPECT_EQ(c.said, RunWithTasks(Request(templates, out, 4), progress, c.tasks))
            << c.tasks << " tasks";
        EXPECT_TRUE(ImagesEqual(Expected(background, wxImage(templates[5])),
                                wxImage(out + "/t6.png")));
    }
    wxString details;
    BatchReport report;
    report.workersNote = "running on 1 worker: " + refused;
    EXPECT_NE(wxNOT_FOUND,
              DescribeRun(report, wxArrayString(), details).Find("Running on 1 worker: the system"));

    // On the calling thread a stop still finishes what was begun.
    ASSERT_TRUE(wxFileName::Mkdir("out/stopped"));
    RefusingProgress progress(3);
    EXPECT_EQ("2 0 running on 1 worker: " + refused,
              RunWithTasks(Request(templates, "out/stopped", 4), progress, 1));
    EXPECT_EQ(Names({"t1.png", "t2.png"}), FolderContents("out/stopped"));
}

// At each limit on open files, a run of several designs with mattes and
// every result in a folder of its own writes every unit: the budget counts
// each descriptor a unit holds, and the folders waiting saves share. Run in
// a child, whose limit is its own.
TEST_F(BatchRunLimitsTest, EveryUnitIsWrittenAtEachLimitOnOpenFiles)
{
    wxArrayString templates, names;
    for (int i = 0; i < 60; ++i) {
        const wxString folder = wxString::Format("Templates/p%02d", i);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        templates.push_back(AddTemplate(folder + "/t.png", static_cast<unsigned char>(4 * i)));
        names.push_back(wxString::Format("p%02d/t.png", i));
    }
    const wxImage pictures[3] = {MakeBackground(8, 8), Noise(8, 8), MakeBackground(5, 9)};
    for (const rlim_t files : {rlim_t(48), rlim_t(64), rlim_t(128)}) {
        const wxString out = wxString::Format("out/%d", int(files));
        const wxString mattes = wxString::Format("mattes/%d", int(files));
        BatchRequest request;
        request.templates = templates;
        request.resultNames = names;
        request.protectedFiles = ProtectedFiles(templates);
        request.screen.matte = Matte::Design;
        for (int d = 0; d < 3; ++d) {
            const wxString results = wxString::Format("%s/d%d", out, d);
            const wxString matte = wxString::Format("%s/d%d", mattes, d);
            ASSERT_TRUE(wxFileName::Mkdir(results, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
            ASSERT_TRUE(wxFileName::Mkdir(matte, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
            request.designs.push_back({wxString(), &pictures[d], results});
            request.designs.back().matteFolder = matte;
        }
        const std::string said = SaidByChild(
            [&]() -> std::string {
                const rlimit limit{files, files};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    return "no limit";
                request.budget = RunBudget::Of(templates, request.designs, Placement::Stretch, 0,
                                               true, true);
                RefusingProgress progress;
                const BatchReport report = RunBatch(request, progress);
                std::string text = std::to_string(report.written) + " written";
                for (const BatchFailure& failure : report.failures)
                    text += ", " + failure.code;
                return text;
            },
            "the child failed");
        EXPECT_EQ("180 written", said) << files << " open files";
        EXPECT_EQ(60u, FolderContents(mattes + "/d2").size()) << files << " open files";
    }
}

// Runs after runs in one process (a window where Go is pressed again and
// again) leave nothing behind: the threads' own data goes with them.
TEST_F(BatchRunLimitsTest, ManyRunsDoNotGrowTheProcess)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps freed memory for itself";
#endif
    // Skipped without a read or a write: the run is its threads alone.
    WriteBytes("Templates/Thumbs.db", "cache");
    WriteBytes("Templates/x/Thumbs.db", "cache");
    const BatchRequest request =
        Request(Names({"Templates/Thumbs.db", "Templates/x/Thumbs.db"}), "out", 2);
    RefusingProgress progress;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(2, RunBatch(request, progress).skipped);
    const long before = StatusKiB("VmRSS");
    ASSERT_GT(before, 0);
    for (int i = 0; i < 2000; ++i)
        RunBatch(request, progress);
    // Each of the 4,000 threads once kept 1.66 KB: 6.5 MB.
    EXPECT_LT(StatusKiB("VmRSS") - before, 1024) << "KiB grown over 2,000 runs";
}

// A results folder inside the templates tree: what this run wrote there may be
// replaced by a later template of the run, what lay there before may not.
TEST_F(BatchRunLimitsTest, TheLaterResultRemainsInsideTheTemplatesTree)
{
    ASSERT_TRUE(wxFileName::Mkdir("Templates/out"));
    WriteBytes("Templates/out/b.png", "there before the run");
    const wxArrayString templates = Names({AddTemplate("Templates/x/a.png", 10).c_str(),
                                           AddTemplate("Templates/y/a.png", 200).c_str(),
                                           AddTemplate("Templates/x/b.png", 90).c_str()});
    for (const int workers : {1, 3}) {
        BatchRequest request = Request(templates, "Templates/out", workers);
        for (const char* folder : {"Templates", "Templates/x", "Templates/y", "Templates/out"})
            request.protectedFiles.AddFolder(folder);
        RefusingProgress progress;
        const BatchReport report = RunWithin(request, progress, "inside the tree");
        EXPECT_EQ(1, report.written);
        ASSERT_EQ(1u, report.replacements.size()) << workers;
        EXPECT_EQ(templates[0], report.replacements[0].earlier);
        EXPECT_EQ(templates[1], report.replacements[0].later);
        EXPECT_TRUE(ImagesEqual(Expected(background, wxImage(templates[1])),
                                wxImage("Templates/out/a.png")));
        ASSERT_EQ(1u, report.failures.size());
        EXPECT_EQ(templates[2], report.failures[0].templatePath);
        EXPECT_NE(wxNOT_FOUND, report.failures[0].reason.Find("is a file in the templates folder"));
        EXPECT_EQ("there before the run", ReadBytes("Templates/out/b.png"));
        // The next run did not write a.png: it is a file of the folder now.
        const BatchReport again = RunWithin(request, progress, "inside the tree, again");
        EXPECT_EQ(0, again.written);
        EXPECT_EQ(3u, again.failures.size());
        ASSERT_EQ(0, remove("Templates/out/a.png"));
    }
}

// Files are protected whatever order their identities come in.
TEST(ProtectedFilesTest, EveryFileAddedIsProtectedWhateverItsInode)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    std::vector<std::pair<ino_t, wxString>> files;
    for (int i = 0; i < 8; ++i) {
        const wxString name = wxString::Format("f%d", i);
        WriteBytes(name, "x");
        struct stat st;
        ASSERT_EQ(0, stat(name.fn_str(), &st));
        files.push_back({st.st_ino, name});
    }
    // Largest first, then smallest first: each new one goes before or after
    // all those already there.
    std::sort(files.rbegin(), files.rend());
    for (int order = 0; order < 2; ++order) {
        ProtectedFiles protectedFiles;
        for (const auto& file : files)
            protectedFiles.AddFile(file.second, "a template");
        for (const auto& file : files)
            EXPECT_EQ("a template", protectedFiles.Why(file.second)) << file.second << " " << order;
        std::reverse(files.begin(), files.end());
    }
}
