#include <gtest/gtest.h>
#include <wx/image.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "save/save_finisher.h"
#include "save/sync_crew.h"
#include "support/address_space.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/said_by_child.h"
#include "support/temp_working_dir.h"

namespace {
// The working directory as a results folder.
std::shared_ptr<const ResultsRoot> Here()
{
    wxString reason;
    return ResultsRoot::Open(".", reason);
}
}  // namespace

TEST(PendingSaveTest, NothingShowsUnderTheNameBeforeFinishAndADroppedSaveLeavesNoTrace)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    WriteBytes("kept.png", "the previous result");
    wxString reason;
    {
        PendingSave dropped;
        ASSERT_TRUE(dropped.Begin(MakeBackground(8, 8), Here(), "kept.png", reason)) << reason;
        PendingSave moved = std::move(dropped);  // still one temporary, owned once
        EXPECT_EQ(-1, dropped.File());
        EXPECT_EQ(2u, FolderContents(".").size());
    }
    EXPECT_EQ("the previous result", ReadBytes("kept.png"));
    EXPECT_EQ(Names({"kept.png"}), FolderContents("."));

    PendingSave save;
    ASSERT_TRUE(save.Begin(MakeBackground(8, 8), Here(), "new.png", reason)) << reason;
    EXPECT_FALSE(wxFileExists("new.png"));
    ASSERT_TRUE(save.Finish(reason)) << reason;
    EXPECT_TRUE(ImagesEqual(MakeBackground(8, 8), wxImage("new.png")));
    EXPECT_EQ(Names({"kept.png", "new.png"}), FolderContents("."));
    EXPECT_FALSE(save.Finish(reason));  // once only
}

// Every hand-over is told once its files are in place, in the order handed
// over, also when the writer must wait for room; the end finishes the rest.
TEST(SaveFinisherTest, ReportsEachHandOverInOrderOnceItsFilesAreInPlace)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const int handOvers = 12;
    std::vector<int> order;
    std::atomic<int> misplaced{0};
    {
        SaveFinisher finisher(2, 2, 4);  // room for two waiting files: Hand has to wait
        for (int i = 0; i < handOvers; ++i) {
            std::vector<SaveUnit> units(1);
            units[0].resize(2);
            const wxString a = wxString::Format("%02d-a.png", i);
            const wxString b = wxString::Format("%02d-b.bmp", i);
            wxString reason;
            ASSERT_TRUE(units[0][0].Begin(MakeTemplate(6, 4, 10 * i), Here(), a, reason)) << reason;
            ASSERT_TRUE(units[0][1].Begin(MakeTemplate(6, 4, 10 * i), Here(), b, reason)) << reason;
            finisher.Hand(std::move(units), [&, i, a, b](std::vector<FinishedSave>& endings) {
                order.push_back(i);
                if (endings.size() != 1 || !endings[0].ok || !wxFileExists(a) ||
                    !wxFileExists(b))
                    ++misplaced;
            });
        }
    }
    std::vector<int> expected(handOvers);
    for (int i = 0; i < handOvers; ++i)
        expected[i] = i;
    EXPECT_EQ(expected, order);
    EXPECT_EQ(0, misplaced.load());
    EXPECT_EQ(2u * handOvers, FolderContents(".").size());  // no temporaries left
}

// A unit (a result and its matte) is put in place whole or not at all: when
// one of its files cannot take its name, the other is given back, and each
// name keeps what it held; other units go on.
TEST(SaveFinisherTest, AUnitIsPutInPlaceWholeOrNotAtAll)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("taken.png"));  // no file can take a folder's name
    WriteBytes("taken.png/inside", "x");
    WriteBytes("kept.png", "the previous result");
    const auto begin = [](SaveUnit& unit, std::initializer_list<const char*> names) {
        wxString reason;
        for (const char* name : names) {
            unit.emplace_back();
            ASSERT_TRUE(unit.back().Begin(MakeBackground(8, 8), Here(), name, reason)) << reason;
        }
    };
    std::vector<FinishedSave> got;
    {
        SaveFinisher finisher(8, 8, 2);
        std::vector<SaveUnit> units(3);
        begin(units[0], {"kept.png", "taken.png"});  // replaces a file, then fails
        begin(units[1], {"free.png", "free.png.png"});
        begin(units[2], {"new.png", "taken.png"});  // makes a file, then fails
        finisher.Hand(std::move(units), [&](std::vector<FinishedSave>& endings) { got = endings; });
    }
    ASSERT_EQ(3u, got.size());
    for (const std::size_t failed : {0, 2}) {
        EXPECT_FALSE(got[failed].ok);
        EXPECT_EQ(1u, got[failed].failed);
        EXPECT_EQ(EISDIR, got[failed].error) << got[failed].reason;
        EXPECT_NE(wxNOT_FOUND, got[failed].reason.Find("cannot write the file")) << got[failed].reason;
    }
    EXPECT_TRUE(got[1].ok) << got[1].reason;
    EXPECT_EQ("the previous result", ReadBytes("kept.png"));
    EXPECT_EQ(Names({"free.png", "free.png.png", "kept.png", "taken.png"}), FolderContents("."));
    EXPECT_EQ(Names({"inside"}), FolderContents("taken.png"));
}

namespace {
std::size_t ThreadsOfThisProcess()
{
    return FolderContents("/proc/self/task").size();
}

// `count` files written in the working folder, open for writing; fewer when
// one cannot be opened.
std::vector<int> OpenWrittenFiles(int count)
{
    std::vector<int> files;
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        WriteBytes(name, "bytes");
        const int file = open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (file < 0)
            break;
        files.push_back(file);
    }
    return files;
}
}  // namespace

// Each file of a batch gets its own answer, in its place, batch after batch
// and however many threads sync them: a file's bytes go to the disk (0), a
// pipe cannot be synced (EINVAL) and a number that is no open file is none
// (EBADF). Every descriptor is synced: a batch of pipes answers EINVAL for
// each one.
TEST(SyncCrewTest, TellsEachFilesOwnAnswerBatchAfterBatch)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const std::vector<int> files = OpenWrittenFiles(6);
    ASSERT_EQ(6u, files.size());
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    const int toPipe = pipeEnds[1], notOpen = 1 << 20;
    const struct {
        std::vector<int> batch;
        std::vector<int> answers;
    } batches[] = {
        {{}, {}},
        {{files[0]}, {0}},
        {{toPipe}, {EINVAL}},
        {files, std::vector<int>(files.size(), 0)},
        {{files[0], files[1], notOpen, files[3], files[4], files[5]}, {0, 0, EBADF, 0, 0, 0}},
        {{toPipe, files[1], files[2], files[3], files[4], notOpen}, {EINVAL, 0, 0, 0, 0, EBADF}},
        {std::vector<int>(9, toPipe), std::vector<int>(9, EINVAL)},
    };
    for (const std::size_t threads : {1, 4, 16}) {
        SyncCrew crew(threads);
        for (int round = 0; round < 20; ++round)
            for (std::size_t b = 0; b < std::size(batches); ++b)
                ASSERT_EQ(batches[b].answers, crew.SyncAll(batches[b].batch))
                    << threads << " threads, round " << round << ", batch " << b;
    }
    for (const int file : files)
        close(file);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// The helpers take small stacks: under an address-space limit with room for
// a few megabytes more, every one of them starts, where stacks of the
// default size would leave the caller to sync alone.
TEST(SyncCrewTest, ItsThreadsStartWithinATightAddressSpace)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps more for each thread than the limit leaves";
#endif
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const std::vector<int> files = OpenWrittenFiles(16);
    ASSERT_EQ(16u, files.size());
    const std::string said = SaidByChild(
        [&]() -> std::string {
            if (!LimitAddressSpaceTo(4 * 1024 * 1024))
                return std::string("no limit set");
            SyncCrew crew(16);
            const std::size_t before = ThreadsOfThisProcess();
            const bool synced = crew.SyncAll(files) == std::vector<int>(files.size(), 0);
            return std::to_string(ThreadsOfThisProcess() - before) + (synced ? "" : " failed");
        },
        "the child failed");
    EXPECT_EQ("15", said);
    for (const int file : files)
        close(file);
}
