#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/image.h>

#include <fstream>
#include <map>
#include <string>

#include "batch/run_budget.h"
#include "batch/system_limits.h"
#include "imagefile/declared_size.h"
#include "imagefile/image_loading.h"
#include "support/address_space.h"
#include "support/said_by_child.h"
#include "support/temp_working_dir.h"

namespace {

// What a header declares is what the file decodes to, in every format.
TEST(DeclaredSize, IsTheDecodedSizeForEveryValidFile)
{
    wxArrayString files;
    wxDir::GetAllFiles(wxString(QUILLARO_HOSTILE_DIR) + "/valid", &files);
    ASSERT_GT(files.size(), 10u);
    for (const wxString& path : files) {
        wxImage image;
        wxString reason;
        ASSERT_TRUE(LoadImageFile(path, image, reason)) << path << ": " << reason;
        EXPECT_EQ(std::uint64_t(image.GetWidth()) * image.GetHeight(), DeclaredPixelsOfFile(path))
            << path;
    }
    EXPECT_EQ(0u, DeclaredPixelsOfFile(QUILLARO_HOSTILE_DIR "/make_hostile.py"));
    EXPECT_EQ(0u, DeclaredPixelsOfFile(QUILLARO_HOSTILE_DIR "/no such file"));
    EXPECT_EQ(20000u * 20000u, DeclaredPixelsOfFile(QUILLARO_HOSTILE_DIR "/png_declares_20000x20000.png"));
}

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

SystemLimits System(int cores, std::uint64_t memory, std::size_t openFiles,
                    std::uint64_t certainMemory = 0,
                    std::size_t threads = SystemLimits::kNoThreadBound)
{
    SystemLimits system;
    system.cores = cores;
    system.memory = memory;
    system.certainMemory = certainMemory;
    system.openFiles = openFiles;
    system.threads = threads;
    return system;
}

// `templates` templates of `templatePixels` each.
RunNeeds Needs(std::size_t templates, std::uint64_t templatePixels, std::size_t designs,
               std::uint64_t designPixels, int jobs = 0)
{
    RunNeeds needs;
    needs.templatePixels.assign(templates, templatePixels);
    needs.designPixels.assign(designs, designPixels);
    needs.jobs = jobs;
    return needs;
}

// The same with one template of `pixels` first.
RunNeeds WithFirst(RunNeeds needs, std::uint64_t pixels)
{
    needs.templatePixels.insert(needs.templatePixels.begin(), pixels);
    return needs;
}

// One worker a core while the largest template fits that many times; what
// the caller asks for as far as memory goes, never more than the templates.
TEST(RunBudget, WorkersAreTheCoresThatFitInMemory)
{
    const struct {
        SystemLimits system;
        RunNeeds needs;
        int workers;
    } cases[] = {
        {System(8, 16 * kGiB, 1024), Needs(100, 1920 * 1080, 1, 1), 8},        // plenty
        {System(16, 8 * kGiB, 1024), Needs(100, 13000 * 13000, 1, 1), 3},      // 2.7 GB each
        {System(16, 1 * kGiB, 1024), Needs(100, 13000 * 13000, 1, 1), 1},      // never none
        {System(4, 0, 1024), Needs(100, 1920 * 1080, 1, 1), 4},               // memory unknown
        {System(4, 1 * kGiB, 1024), Needs(100, 0, 1, 1), 4},                  // sizes unknown
        {System(8, 16 * kGiB, 1024), Needs(3, 1920 * 1080, 1, 1), 3},          // 3 templates
        {System(2, 4 * kGiB, 1024), Needs(100, 8000 * 8000, 1, 1, 6), 4},      // asked for, 2 a core
        {System(2, 1 * kGiB, 1024), Needs(100, 13000 * 13000, 1, 1, 6), 1},    // each alone
        {System(2, 1 * kGiB, 1024), Needs(2, 1920 * 1080, 1, 1, 6), 2},
        {System(64, 0, 40), Needs(100, 1920 * 1080, 1, 1), 2},                // 8 files to share
        // A header the loader refuses (over the pixel limit) sizes nothing,
        // nor does a template composed alone.
        {System(4, 4 * kGiB, 1024), WithFirst(Needs(99, 1920 * 1080, 1, 1), 2147483647), 4},
        {System(4, 4 * kGiB, 1024), WithFirst(Needs(99, 1920 * 1080, 1, 1), 13000 * 13000), 4},
        {System(4, 4 * kGiB, 1024), Needs(100, 13000 * 13000, 1, 1), 1},
        // One thread left to the workers beside the I/O thread; none: the
        // calling thread works.
        {System(4, 0, 1024, 0, 3), Needs(100, 1920 * 1080, 1, 1), 2},
        {System(4, 0, 1024, 0, 0), Needs(100, 1920 * 1080, 1, 1, 4), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.workers, RunBudget(c.system, c.needs).Workers())
            << c.system.cores << " cores, " << c.system.memory << " bytes, "
            << c.system.openFiles << " files, " << c.system.threads << " threads, "
            << c.needs.templatePixels.front() << " pixels first";
    // Fewer than asked for is said.
    const RunBudget noThreads(System(4, 0, 1024, 0, 0), Needs(100, 1920 * 1080, 1, 1, 4));
    ASSERT_EQ(1u, noThreads.Notes().size());
    EXPECT_NE(wxNOT_FOUND, noThreads.Notes()[0].Find("1 worker, not 4")) << noThreads.Notes()[0];
    // Neither a refused header nor one that is only large says anything.
    EXPECT_TRUE(RunBudget(System(4, 4 * kGiB, 1024, 4 * kGiB),
                          WithFirst(Needs(99, 1920 * 1080, 1, 1), 2147483647))
                    .Notes()
                    .empty());
}

// Each template's room by the memory it needs: one that cannot be composed
// even in all the process may take fails alone, before anything is
// allocated; one that needs more than half the memory is composed alone;
// the rest share. Only the first is sure to fail and is said once; one that
// is composed alone but needs more than the memory is said to be at risk.
TEST(RunBudget, EachTemplateGetsTheRoomItsMemoryAllows)
{
    using Room = TemplateRoom;
    // A part limited to 150 MiB that holds 5 of it already.
    const SystemLimits pod = System(4, 145 * kMiB, 1024, 145 * kMiB);
    const struct {
        SystemLimits system;
        std::uint64_t pixels;
        Room room;
    } cases[] = {
        {pod, 6000 * 6000, Room::TooLarge},  // at least 206 MiB
        {pod, 3000 * 3000, Room::Alone},     // about 201 MiB, at least 51
        {pod, 1500 * 1500, Room::Alone},     // about 98 MiB
        {pod, 640 * 480, Room::Shared},      // about 69 MiB
        {pod, 2147483647, Room::Shared},     // refused by the loader before it allocates
        {pod, 0, Room::Shared},              // not known
        // No hard limit: what is available may grow, so nothing is sure to fail.
        {System(4, 1 * kGiB, 1024), 13000 * 13000, Room::Alone},
        {System(4, 0, 1024), 13000 * 13000, Room::Shared},
        // The address space left counts, beside the group's limit.
        {System(4, 8 * kGiB, 1024, 500 * kMiB), 10000 * 10000, Room::TooLarge},
        {System(4, 8 * kGiB, 1024, 700 * kMiB), 10000 * 10000, Room::Shared},
    };
    for (const auto& c : cases) {
        RunNeeds needs = Needs(3, 640 * 480, 1, 1);
        needs.templatePixels[1] = c.pixels;
        const RunBudget budget(c.system, needs);
        EXPECT_EQ(int(c.room), int(budget.RoomFor(1)))
            << c.pixels << " pixels, " << c.system.memory << " bytes, certain "
            << c.system.certainMemory;
        EXPECT_EQ(c.room == Room::TooLarge, !budget.TooLargeReason(1).empty()) << c.pixels;
        EXPECT_EQ(int(Room::Shared), int(budget.RoomFor(3))) << "beyond the list";
        EXPECT_TRUE(budget.TooLargeReason(3).empty());
    }
    EXPECT_EQ("needs about 613 MB, more than the 145 MB this process may take",
              RunBudget(pod, Needs(1, 6000 * 6000, 1, 1)).TooLargeReason(0));

    // Two too large, one at risk, and small ones after them: the workers are
    // sized by the small ones only, and each kind is said once.
    RunNeeds needs = Needs(3, 640 * 480, 1, 1);
    for (const std::uint64_t pixels : {6000 * 6000, 3000 * 3000, 1500 * 1500, 6000 * 6000})
        needs = WithFirst(needs, pixels);
    const RunBudget budget(pod, needs);
    EXPECT_EQ(2, budget.Workers());  // 145 MiB over about 69 each
    ASSERT_EQ(2u, budget.Notes().size());
    EXPECT_EQ("2 templates need more than the 145 MB this process may take at all (its control "
              "group's memory limit or ulimit -v), the largest (36000000 pixels) about 613 MB: "
              "they will fail at once, before taking any memory",
              budget.Notes()[0]);
    EXPECT_EQ("a template (9000000 pixels) needs about 201 MB, more than the 145 MB this "
              "process may take (its control group's limit or what the system has available): "
              "composed alone, it may fail or be ended for want of memory",
              budget.Notes()[1]);
}

// Designs are held together as far as memory and open files allow, in their
// order: a run that fits takes one turn, one that does not takes several,
// each as full as fits, and the files its workers and the I/O thread hold
// open stay within the limit whatever the number of designs.
TEST(RunBudget, DesignsTakeTurnsThatFitInMemoryAndOpenFiles)
{
    using Ends = std::vector<std::size_t>;
    // 10 designs of 24 Mpx (96 MB decoded) into 1 Mpx templates on one core.
    EXPECT_EQ(Ends{10}, RunBudget(System(1, 4 * kGiB, 1024), Needs(20, 1000000, 10, 24000000))
                            .TurnEnds());
    EXPECT_EQ((Ends{2, 4, 6, 8, 10}),
              RunBudget(System(1, 600 * kMiB, 1024), Needs(20, 1000000, 10, 24000000)).TurnEnds());
    // Nothing left beside the workers: one design a turn.
    EXPECT_EQ((Ends{1, 2, 3}),
              RunBudget(System(1, 100 * kMiB, 1024), Needs(20, 1000000, 3, 24000000)).TurnEnds());
    EXPECT_EQ(Ends{}, RunBudget(System(1, 100 * kMiB, 1024), Needs(20, 1000000, 0, 1)).TurnEnds());

    for (const std::size_t files : {std::size_t(40), std::size_t(128), std::size_t(1024),
                                    std::size_t(65536)})
        for (const std::size_t designs : {1, 10, 200, 600})
            for (const int cores : {1, 2, 16}) {
                const RunNeeds needs = Needs(4, 640 * 480, designs, 1);
                const RunBudget budget(System(cores, 0, files), needs);
                std::size_t begin = 0;
                for (const std::size_t end : budget.TurnEnds()) {
                    ASSERT_LT(begin, end);
                    begin = end;
                }
                EXPECT_EQ(designs, begin);
                if (files >= 1024 && designs <= 10) {
                    EXPECT_EQ(1u, budget.TurnEnds().size()) << files << " files, " << designs;
                }
            }
}

// However few the open files, a unit's saves may always wait, so a hand-over
// never waits for room that cannot come; with nothing known of the files, the
// most may wait. (That every descriptor fits under the limit is tested by a
// real run at each limit: BatchRunLimitsTest.EveryUnitIsWrittenAtEachLimitOnOpenFiles.)
TEST(RunBudget, AUnitsSavesMayAlwaysWait)
{
    for (const bool mattes : {false, true})
        for (const bool subfolders : {false, true})
            for (const std::size_t files : {std::size_t(40), std::size_t(64), std::size_t(256)})
                for (const std::size_t designs : {1, 3, 200}) {
                    RunNeeds needs = Needs(400, 640 * 480, designs, 1);
                    needs.writesMattes = mattes;
                    needs.resultsInSubfolders = subfolders;
                    const RunBudget budget(System(2, 0, files), needs);
                    EXPECT_GE(budget.WaitingSaves(), mattes ? 2u : 1u)
                        << files << " files, " << designs << " designs";
                    EXPECT_GE(budget.GatheredSaves(), 1u);
                }
    EXPECT_EQ(256u, RunBudget(System(2, 0, 0), Needs(10, 1, 1, 1)).WaitingSaves());
}

// The sync threads beside the I/O thread take what the workers and the I/O
// thread leave of the threads the process may start, at most 16, and their
// small stacks what the workers leave of the memory; the I/O thread syncs
// alone when nothing is left.
TEST(RunBudget, SyncThreadsTakeWhatTheWorkersLeave)
{
    const std::size_t none = SystemLimits::kNoThreadBound;
    const struct {
        SystemLimits system;
        int jobs;
        int workers;
        std::size_t sync;
    } cases[] = {
        {System(4, 0, 1024, 0, 1), 0, 1, 1},
        {System(4, 0, 1024, 0, 3), 0, 2, 1},
        {System(1, 0, 1024, 0, 3), 0, 1, 2},
        {System(4, 0, 1024, 0, 10), 0, 4, 6},
        {System(4, 0, 1024, 0, 100), 0, 4, 16},
        {System(4, 0, 1024, 0, none), 0, 4, 16},
        {System(4, 8 * kGiB, 1024, 0, none), 0, 4, 16},
        // Three workers asked for where two fit: nothing left for stacks.
        {System(4, 200 * kMiB, 1024, 0, none), 3, 3, 1},
    };
    for (const auto& c : cases) {
        const RunBudget budget(c.system, Needs(100, 1920 * 1080, 1, 1, c.jobs));
        EXPECT_EQ(c.workers, budget.Workers()) << c.system.threads << " threads";
        EXPECT_EQ(c.sync, budget.SyncThreads()) << c.system.threads << " threads";
    }
}

// Scaled sizes, which cover and box keep for each design, count against the
// memory the designs may take, so they take more turns than stretch where
// memory is short, and keep nothing when nothing is scaled.
TEST(RunBudget, ScaledSizesAreCountedAndBounded)
{
    RunNeeds stretch = Needs(20, 2000000, 10, 4000000);
    RunNeeds cover = stretch;
    cover.scalesDesigns = true;
    const SystemLimits plenty = System(2, 64 * kGiB, 1024);
    const SystemLimits short_ = System(2, 400 * kMiB, 1024);
    EXPECT_EQ(0u, RunBudget(plenty, stretch).KeptScaledSizes().bytes);
    const ScaledDesigns::Bound kept = RunBudget(plenty, cover).KeptScaledSizes();
    EXPECT_GT(kept.bytes, 2000000u * 3);  // more than one size of the largest template
    EXPECT_LE(kept.bytes, kept.sizes * 2000000u * 3);
    EXPECT_EQ(1u, RunBudget(plenty, cover).TurnEnds().size());
    EXPECT_GT(RunBudget(short_, cover).TurnEnds().size(),
              RunBudget(short_, stretch).TurnEnds().size());
    EXPECT_LT(RunBudget(short_, cover).KeptScaledSizes().bytes, kept.bytes);
}

// A folder laid out like /proc and /sys/fs/cgroup: each path, its content.
void LayOut(const std::string& root, const std::map<std::string, std::string>& files)
{
    for (const auto& [path, content] : files) {
        wxFileName::Mkdir(root + path.substr(0, path.rfind('/')), wxS_DIR_DEFAULT,
                          wxPATH_MKDIR_FULL);
        std::ofstream(root + path) << content;
    }
}

// What `read` returns (as text) in a child process that sees `system`, a
// folder laid out as /proc and /sys/fs/cgroup (LayOut), in their place: the
// child has a mount namespace of its own where the folder's parts are bound
// over the system's. "unseen" when this process may not make one (not root).
template <typename Read>
std::string SeenIn(const std::string& system, Read read)
{
    return SaidByChild(
        [&]() -> std::string {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "unseen";
            for (const char* place : {"/proc", "/sys/fs/cgroup"}) {
                const std::string fake = system + place;
                wxFileName::Mkdir(fake, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
                if (mount(fake.c_str(), place, nullptr, MS_BIND, nullptr) != 0)
                    return "unseen";
            }
            return std::to_string(read());
        },
        "the child failed");
}

// Skips the test where a system cannot be laid out in place of this one.
#define SKIP_UNLESS_SEEN(said)                                                     \
    if ((said) == "unseen")                                                        \
    GTEST_SKIP() << "seeing a laid-out /proc and /sys/fs/cgroup needs a mount "    \
                    "namespace, which needs root"

const char* const kMemInfo = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\n";  // 8.192 GB
// No memory limit on the group's path, which this mount does not show (a
// container's own view).
const std::map<std::string, std::string> kNoLimit = {
    {"/proc/meminfo", kMemInfo},
    {"/proc/self/cgroup", "0::/docker/abc\n"},
    {"/sys/fs/cgroup/memory.max", "max\n"},
};

// A batch scheduler's job has its limit on its own nested group; the root's
// says unlimited. Every level counts and the tightest wins, on v2 and on v1.
TEST(SystemLimitsTest, TakesTheTightestLimitOnTheProcessesOwnGroupPath)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const std::string root = std::string(dir.GetPath().fn_str());
    const std::uint64_t mib = 1 << 20;
    LayOut(root + "/v2", {
        {"/proc/meminfo", kMemInfo},
        {"/proc/self/cgroup", "0::/system.slice/slurmstepd.scope/job_7/step_0\n"},
        {"/sys/fs/cgroup/memory.max", "max\n"},
        {"/sys/fs/cgroup/system.slice/memory.max", "max\n"},
        // The job: 350 MiB, 50 used. Its step below: 500 MiB, 10 used.
        {"/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7/memory.max", "367001600\n"},
        {"/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7/memory.current", "52428800\n"},
        {"/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7/step_0/memory.max", "524288000\n"},
        {"/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7/step_0/memory.current", "10485760\n"},
    });
    const std::string v2 = SeenIn(root + "/v2", [] { return AvailableMemory(); });
    SKIP_UNLESS_SEEN(v2);
    EXPECT_EQ(std::to_string(300 * mib), v2);
    LayOut(root + "/v1", {
        {"/proc/meminfo", kMemInfo},
        {"/proc/self/cgroup", "12:cpu,cpuacct:/slurm/uid_0/job_9\n"
                              "4:memory:/slurm/uid_0/job_9/step_batch\n0::/\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "4000000000\n"},
        {"/sys/fs/cgroup/memory/slurm/uid_0/job_9/step_batch/memory.limit_in_bytes", "629145600\n"},
        {"/sys/fs/cgroup/memory/slurm/uid_0/job_9/step_batch/memory.usage_in_bytes", "0\n"},
        {"/sys/fs/cgroup/memory/slurm/uid_0/job_9/memory.limit_in_bytes", "419430400\n"},
        {"/sys/fs/cgroup/memory/slurm/uid_0/job_9/memory.usage_in_bytes", "104857600\n"},
    });
    EXPECT_EQ(std::to_string(300 * mib), SeenIn(root + "/v1", [] { return AvailableMemory(); }));
    // No limit anywhere: what the system has.
    LayOut(root + "/free", kNoLimit);
    EXPECT_EQ("8192000000", SeenIn(root + "/free", [] { return AvailableMemory(); }));
    // Four 6000 x 6000 templates in that 300 MiB job: one worker, not two.
    EXPECT_EQ(1, RunBudget(System(2, std::stoull(v2), 1024),
                           Needs(4, 6000 * 6000, 1, 1))
                     .Workers());
    EXPECT_GT(AvailableMemory(), 0u);
}

// The memory a process may take for certain is its hard limits only: the
// tightest group limit on its path less what cannot be freed there (the file
// cache is freed to make room), never what the system has available, and
// nothing when no limit is set.
TEST(SystemLimitsTest, CertainMemoryIsTheHardLimitsLessWhatCannotBeFreed)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const std::string root = std::string(dir.GetPath().fn_str());
    // A job of 350 MiB holding 50, 30 of them file cache; its step below,
    // 500 MiB holding 10.
    const std::string job = "/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7";
    LayOut(root + "/v2", {
        {"/proc/meminfo", kMemInfo},
        {"/proc/self/cgroup", "0::/system.slice/slurmstepd.scope/job_7/step_0\n"},
        {"/sys/fs/cgroup/memory.max", "max\n"},
        {job + "/memory.max", "367001600\n"},
        {job + "/memory.current", "52428800\n"},
        {job + "/memory.stat", "anon 20971520\nfile 31457280\nactive_file 20971520\n"
                               "inactive_file 10485760\nshmem 0\n"},
        {job + "/step_0/memory.max", "524288000\n"},
        {job + "/step_0/memory.current", "10485760\n"},
    });
    const std::string certain = SeenIn(root + "/v2", [] { return CertainMemory(); });
    SKIP_UNLESS_SEEN(certain);
    EXPECT_EQ(std::to_string(330 * kMiB), certain);
    // The cache counts as taken there.
    EXPECT_EQ(std::to_string(300 * kMiB), SeenIn(root + "/v2", [] { return AvailableMemory(); }));
    LayOut(root + "/v1", {
        {"/proc/meminfo", kMemInfo},
        {"/proc/self/cgroup", "4:memory:/slurm/job_9\n0::/\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "4000000000\n"},
        {"/sys/fs/cgroup/memory/slurm/job_9/memory.limit_in_bytes", "157286400\n"},
        {"/sys/fs/cgroup/memory/slurm/job_9/memory.usage_in_bytes", "15728640\n"},
        {"/sys/fs/cgroup/memory/slurm/job_9/memory.stat",
         "cache 10485760\nactive_file 0\ntotal_cache 10485760\ntotal_active_file 4194304\n"
         "total_inactive_file 6291456\n"},
    });
    EXPECT_EQ(std::to_string(145 * kMiB), SeenIn(root + "/v1", [] { return CertainMemory(); }));
    LayOut(root + "/free", kNoLimit);
    EXPECT_EQ("0", SeenIn(root + "/free", [] { return CertainMemory(); }));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps more than a limit on the address space leaves";
#endif
    // Under ulimit -v, what the address space still has room for (here, in
    // this system, whose groups set no tighter limit).
    const std::string said = SaidByChild(
        [&]() -> std::string {
            if (!LimitAddressSpaceTo(200 * kMiB))
                return "no limit set";
            return std::to_string(CertainMemory() / kMiB);
        },
        "the child failed");
    EXPECT_TRUE(said == "199" || said == "200") << said;
}

// Threads left are the user's tasks below ulimit -u, counted by real user over
// every process, unless the process is not bound by it (the system's root, or
// a capability that passes it, in the system's own user namespace), and the
// tasks its group's path still allows, which bind root too.
TEST(SystemLimitsTest, ThreadsLeftAreTheUsersTasksBelowItsLimits)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const std::string root = std::string(dir.GetPath().fn_str());
    const std::size_t none = SystemLimits::kNoThreadBound;
    const std::string own = "         0          0 4294967295\n";
    const std::string user = "Uid:\t1000\t1000\t1000\t1000\n";
    const std::string forty = "Max processes             40                   40     processes\n";
    const struct {
        std::string status, limits, uidMap, pidsMax;
        std::size_t left;
    } cases[] = {
        {user + "CapEff:\t0000000000000000\n", forty, own, "", 40 - 9},
        {user + "CapEff:\t0000000000000000\n",
         "Max processes             unlimited            unlimited            processes\n", own,
         "", none},
        {user + "CapEff:\t0000000001000000\n", forty, own, "", none},  // CAP_SYS_RESOURCE
        {user + "CapEff:\t0000000000200000\n", forty, own, "", none},  // CAP_SYS_ADMIN
        {"Uid:\t0\t0\t0\t0\nCapEff:\t000001ffffffffff\n", forty, own, "", none},
        // Root of a user namespace of its own is a user like any other.
        {"Uid:\t0\t0\t0\t0\nCapEff:\t000001ffffffffff\n", forty, "0 100000 65536\n", "",
         40 - 9},
        {"Uid:\t0\t0\t0\t0\nCapEff:\t000001ffffffffff\n", forty, own, "20\n", 20 - 12},
        {user + "CapEff:\t0000000000000000\n", forty, own, "max\n", 40 - 9},
        {user + "CapEff:\t0000000000000000\n", forty, own, "15\n", 15 - 12},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string system = root + "/" + std::to_string(i);
        std::map<std::string, std::string> files = {
            {"/proc/self/status", c.status},
            {"/proc/self/limits", "Limit                     Soft Limit           Hard Limit  "
                                  "         Units     \n" + c.limits},
            {"/proc/self/uid_map", c.uidMap},
            {"/proc/self/cgroup", "0::/user.slice/session\n"},
            {"/proc/1/status", "Name:\tinit\nUid:\t0\t0\t0\t0\nThreads:\t2\n"},
            {"/proc/200/status", "Name:\tshell\nUid:\t1000\t1000\t1000\t1000\nThreads:\t1\n"},
            // Its real user counts, not whom it acts as.
            {"/proc/201/status", "Name:\tsu\nUid:\t1000\t0\t0\t0\nThreads:\t8\n"},
            {"/proc/202/status", "Name:\tsudo\nUid:\t0\t1000\t1000\t1000\nThreads:\t7\n"},
            {"/sys/fs/cgroup/user.slice/pids.current", "12\n"},
        };
        if (!c.pidsMax.empty())
            files["/sys/fs/cgroup/user.slice/pids.max"] = c.pidsMax;
        LayOut(system, files);
        const std::string left = SeenIn(system, [] { return ThreadsLeft(); });
        SKIP_UNLESS_SEEN(left);
        EXPECT_EQ(std::to_string(c.left), left) << "case " << i;
    }
}

// The kernel's own count: a user of its own with room for 10 tasks, one of
// them the process itself.
TEST(SystemLimitsTest, ThreadsLeftUnderARealLimitOnTasks)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's runtime starts a thread of its own in the child";
#endif
    if (geteuid() != 0)
        GTEST_SKIP() << "a limit on tasks binds only a user other than root, which needs root";
    const std::string said = SaidByChild(
        []() -> std::string {
            const uid_t user = 200000 + uid_t(getpid() % 50000);
            const rlimit limit{10, 10};
            if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                setresuid(user, user, user) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0)
                return "not set up";
            return std::to_string(ThreadsLeft());
        },
        "the child failed");
    if (ThreadsLeft() < 20)
        GTEST_SKIP() << "a group's limit on tasks binds here";
    EXPECT_EQ("9", said);
}

// The cores are this thread's affinity as the kernel has it, bounded by a
// CPU quota on the control group's path (v2 or v1, rounded up).
TEST(SystemLimitsTest, CoresAreTheAffinityBoundedByACpuQuota)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const std::string root = std::string(dir.GetPath().fn_str());
    cpu_set_t own;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof own, &own));
    const int affinity = CPU_COUNT(&own);
    // A quota of 2.5 on the job's group and none above.
    LayOut(root + "/quota", {
        {"/proc/self/cgroup", "0::/kubepods/pod1\n"},
        {"/sys/fs/cgroup/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/kubepods/pod1/cpu.max", "250000 100000\n"},
    });
    const auto cores = [&root](const char* system) {
        return SeenIn(root + system, [] { return UsableCores(); });
    };
    SKIP_UNLESS_SEEN(cores("/quota"));
    EXPECT_EQ(std::to_string(std::min(affinity, 3)), cores("/quota"));
    LayOut(root + "/half", {
        {"/proc/self/cgroup", "0::/job\n"},
        {"/sys/fs/cgroup/job/cpu.max", "50000 100000\n"},
    });
    EXPECT_EQ("1", cores("/half"));
    LayOut(root + "/v1", {
        {"/proc/self/cgroup", "3:cpu,cpuacct:/job\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "200000\n"},
        {"/sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000\n"},
    });
    EXPECT_EQ(std::to_string(std::min(affinity, 2)), cores("/v1"));
    LayOut(root + "/none", {{"/proc/self/cgroup", "0::/\n"}});
    EXPECT_EQ(std::to_string(affinity), cores("/none"));
    EXPECT_LE(UsableCores(), affinity);

    // Pinned to one CPU (as taskset would), whatever the quota allows.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    const std::string pinnedQuota = cores("/quota");
    const std::string pinnedFree = cores("/none");
    ASSERT_EQ(0, sched_setaffinity(0, sizeof own, &own));
    EXPECT_EQ("1", pinnedQuota);
    EXPECT_EQ("1", pinnedFree);
}

}  // namespace
