// The batch run at its edges: a stop at any moment, threads the system
// refuses, many runs in one process, and the orders that only a race would
// show otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>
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
#include "batch/protected_files.h"
#include "imagefile/image_loading.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/peak_memory.h"
#include "support/temp_working_dir.h"

namespace {
// Refuses step `stopAt` and goes on otherwise.
class RefusingProgress : public BatchProgress {
public:
    explicit RefusingProgress(int stopAt = 0) : stopAt(stopAt) {}
    bool Step(int step, int) override { return step != stopAt; }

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
        request.workers = workers;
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

// When the system refuses a thread the run goes on with those that started,
// at worst on the calling thread, and says so once.
TEST_F(BatchRunLimitsTest, ThreadsTheSystemRefusesLeaveTheRunToTheOthers)
{
    wxArrayString templates;
    for (int i = 1; i <= 6; ++i)
        templates.push_back(AddTemplate(wxString::Format("Templates/t%d.png", i), 30 * i));
    templates.push_back("Templates/missing.png");
    const struct {
        int started;  // threads the system lets start
        const char* note;
    } cases[] = {
        {0, "running on 1 worker: no more processes (test)"},
        {1, "running on 1 worker: no more processes (test)"},
        {2, "running on 2 workers: no more processes (test)"},
        {4, ""},
    };
    for (const auto& c : cases) {
        const wxString out = wxString::Format("out/%d", c.started);
        ASSERT_TRUE(wxFileName::Mkdir(out));
        BatchRequest request = Request(templates, out, 4);
        std::atomic<int> asked{0};
        request.mayStartThread = [&](wxString& reason) {
            reason = "no more processes (test)";
            return asked++ < c.started;
        };
        RefusingProgress progress;
        const BatchReport report = RunWithin(request, progress, "refused threads");
        EXPECT_EQ(c.note, report.workersNote);
        if (c.started == 0) {
            wxString details;
            EXPECT_NE(wxNOT_FOUND,
                      DescribeRun(report, wxArrayString(), details)
                          .Find("Running on 1 worker: no more processes (test)."));
        }
        EXPECT_EQ(6, report.written) << c.started;
        ASSERT_EQ(1u, report.failures.size());
        EXPECT_EQ("Templates/missing.png", report.failures[0].templatePath);
        EXPECT_FALSE(report.failures[0].reason.empty());
        EXPECT_TRUE(ImagesEqual(Expected(background, wxImage(templates[5])),
                                wxImage(out + "/t6.png")));
    }

    // On the calling thread a stop still finishes what was begun.
    ASSERT_TRUE(wxFileName::Mkdir("out/stopped"));
    BatchRequest request = Request(templates, "out/stopped", 4);
    request.mayStartThread = [](wxString& reason) {
        reason = "refused";
        return false;
    };
    RefusingProgress progress(3);
    const BatchReport report = RunWithin(request, progress, "a stop on the calling thread");
    EXPECT_EQ(2, report.written);
    EXPECT_EQ(Names({"t1.png", "t2.png"}), FolderContents("out/stopped"));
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

// Two templates of one name: the later waits while the earlier is in hand,
// however long that is, so the later result remains. The earlier is held in
// its load until the later begins or half a second has passed; a later one
// begun meanwhile is caught in the act.
TEST_F(BatchRunLimitsTest, TheLaterOfTwoSameNamesWaitsForTheEarlier)
{
    const wxArrayString templates = Names({AddTemplate("Templates/x/a.png", 10).c_str(),
                                           AddTemplate("Templates/y/a.png", 200).c_str(),
                                           AddTemplate("Templates/b.png", 90).c_str()});
    for (const int workers : {2, 3}) {
        BatchRequest request = Request(templates, "out", workers);
        std::mutex mutex;
        std::condition_variable laterBegun;
        bool begun = false;
        bool earlierInHand = false;
        bool overlapped = false;
        request.loadTemplate = [&](const wxString& path, wxImage& image, wxString& reason,
                                   std::string& code) {
            std::unique_lock<std::mutex> lock(mutex);
            if (path == templates[0]) {
                earlierInHand = true;
                laterBegun.wait_for(lock, std::chrono::milliseconds(500), [&] { return begun; });
                earlierInHand = false;
            } else if (path == templates[1]) {
                begun = true;
                overlapped = earlierInHand;
                laterBegun.notify_all();
            }
            lock.unlock();
            return LoadImageFile(path, image, reason, code);
        };
        RefusingProgress progress;
        const BatchReport report = RunWithin(request, progress, "same names");
        EXPECT_FALSE(overlapped) << workers << " workers: the later began beside the earlier";
        ASSERT_EQ(1u, report.replacements.size());
        EXPECT_EQ(templates[1], report.replacements[0].later);
        EXPECT_TRUE(ImagesEqual(Expected(background, wxImage(templates[1])),
                                wxImage("out/a.png")))
            << workers << " workers: the earlier result remained";
        ASSERT_EQ(0, remove("out/a.png"));
    }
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
