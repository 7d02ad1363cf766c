#include <gtest/gtest.h>
#include <sched.h>
#include <wx/dir.h>
#include <wx/image.h>

#include <fstream>
#include <map>
#include <string>

#include "batch/run_budget.h"
#include "batch/system_limits.h"
#include "imagefile/declared_size.h"
#include "imagefile/image_loading.h"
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

SystemLimits System(int cores, std::uint64_t memory, std::size_t openFiles)
{
    SystemLimits system;
    system.cores = cores;
    system.memory = memory;
    system.openFiles = openFiles;
    return system;
}

RunNeeds Needs(std::size_t templates, std::uint64_t templatePixels, std::size_t designs,
               std::uint64_t designPixels, int jobs = 0)
{
    RunNeeds needs;
    needs.templates = templates;
    needs.largestTemplatePixels = templatePixels;
    needs.designPixels.assign(designs, designPixels);
    needs.jobs = jobs;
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
        {System(2, 1 * kGiB, 1024), Needs(100, 13000 * 13000, 1, 1, 6), 4},    // asked for, 2 a core
        {System(2, 1 * kGiB, 1024), Needs(2, 1920 * 1080, 1, 1, 6), 2},
        {System(64, 0, 40), Needs(100, 1920 * 1080, 1, 1), 2},                // 8 files to share
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.workers, RunBudget(c.system, c.needs).Workers())
            << c.system.cores << " cores, " << c.system.memory << " bytes, "
            << c.system.openFiles << " files, " << c.needs.largestTemplatePixels << " pixels";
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
                const RunBudget budget(System(cores, 0, files), Needs(4, 640 * 480, designs, 1));
                std::size_t longest = 0, begin = 0;
                for (const std::size_t end : budget.TurnEnds()) {
                    ASSERT_LT(begin, end);
                    longest = std::max(longest, end - begin);
                    begin = end;
                }
                EXPECT_EQ(designs, begin);
                // A template and a temporary for each design of a turn on
                // every worker, each design's results folder, and the saves
                // waiting for the I/O thread.
                const std::size_t open = std::size_t(budget.Workers()) * (longest + 1) + longest +
                                         budget.WaitingSaves();
                EXPECT_LE(open, files) << files << " files, " << designs << " designs, "
                                       << cores << " cores";
                if (files >= 1024 && designs <= 10) {
                    EXPECT_EQ(1u, budget.TurnEnds().size()) << files << " files, " << designs;
                }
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

const char* const kMemInfo = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\n";  // 8.192 GB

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
    EXPECT_EQ(300 * mib, AvailableMemory(root + "/v2"));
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
    EXPECT_EQ(300 * mib, AvailableMemory(root + "/v1"));
    // No limit anywhere: what the system has. A group this mount does not
    // show (a container's own view) is passed by.
    LayOut(root + "/free", {
        {"/proc/meminfo", kMemInfo},
        {"/proc/self/cgroup", "0::/docker/abc\n"},
        {"/sys/fs/cgroup/memory.max", "max\n"},
    });
    EXPECT_EQ(8192000000u, AvailableMemory(root + "/free"));
    // Four 6000 x 6000 templates in that 300 MiB job: one worker, not two.
    EXPECT_EQ(1, RunBudget(System(2, AvailableMemory(root + "/v2"), 1024),
                           Needs(4, 6000 * 6000, 1, 1))
                     .Workers());
    EXPECT_GT(AvailableMemory(), 0u);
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
    EXPECT_EQ(std::min(affinity, 3), UsableCores(root + "/quota"));
    LayOut(root + "/half", {
        {"/proc/self/cgroup", "0::/job\n"},
        {"/sys/fs/cgroup/job/cpu.max", "50000 100000\n"},
    });
    EXPECT_EQ(1, UsableCores(root + "/half"));
    LayOut(root + "/v1", {
        {"/proc/self/cgroup", "3:cpu,cpuacct:/job\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "200000\n"},
        {"/sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000\n"},
    });
    EXPECT_EQ(std::min(affinity, 2), UsableCores(root + "/v1"));
    LayOut(root + "/none", {{"/proc/self/cgroup", "0::/\n"}});
    EXPECT_EQ(affinity, UsableCores(root + "/none"));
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
    const int pinnedQuota = UsableCores(root + "/quota");
    const int pinnedFree = UsableCores(root + "/none");
    ASSERT_EQ(0, sched_setaffinity(0, sizeof own, &own));
    EXPECT_EQ(1, pinnedQuota);
    EXPECT_EQ(1, pinnedFree);
}

}  // namespace
