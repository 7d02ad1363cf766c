#include <gtest/gtest.h>
#include <sched.h>
#include <wx/dir.h>
#include <wx/image.h>

#include <fstream>
#include <map>
#include <string>

#include "batch/worker_count.h"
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

TEST(WorkerCount, FewerWorkersWhenTheLargestTemplateWouldNotFit)
{
    const std::uint64_t gib = std::uint64_t(1) << 30;
    const struct {
        int wanted;
        std::uint64_t available;
        std::uint64_t pixels;
        int workers;
    } cases[] = {
        {8, 16 * gib, 1920 * 1080, 8},         // plenty
        {16, 8 * gib, 13000 * 13000, 3},       // 13000 x 13000 templates: about 2.7 GB each
        {16, 1 * gib, 13000 * 13000, 1},       // never fewer than one
        {4, 0, 1920 * 1080, 4},                // memory unknown: every core
        {4, 1 * gib, 0, 4},                    // sizes unknown: every core
        {3, 64 * gib, 1, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.workers, WorkersThatFit(c.wanted, c.available, c.pixels))
            << c.wanted << " wanted, " << c.available << " bytes, " << c.pixels << " pixels";
    EXPECT_GT(AvailableMemory(), 0u);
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
TEST(WorkerCount, TakesTheTightestLimitOnTheProcessesOwnGroupPath)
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
    EXPECT_EQ(1, WorkersThatFit(2, AvailableMemory(root + "/v2"), 6000 * 6000));
}

TEST(WorkerCount, CoresAreTheAffinityBoundedByACpuQuota)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const std::string root = std::string(dir.GetPath().fn_str());
    LayOut(root + "/pinned", {
        {"/proc/self/status", "Name:\tx\nCpus_allowed:\t1\nCpus_allowed_list:\t3\n"},
        {"/proc/self/cgroup", "0::/job\n"},
    });
    EXPECT_EQ(1, UsableCores(root + "/pinned"));
    // Six CPUs to run on, a quota of 2.5 on the job's group and none above.
    LayOut(root + "/quota", {
        {"/proc/self/status", "Cpus_allowed_list:\t0-3,8,10\n"},
        {"/proc/self/cgroup", "0::/kubepods/pod1\n"},
        {"/sys/fs/cgroup/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/kubepods/pod1/cpu.max", "250000 100000\n"},
    });
    EXPECT_EQ(3, UsableCores(root + "/quota"));
    LayOut(root + "/v1", {
        {"/proc/self/status", "Cpus_allowed_list:\t0-7\n"},
        {"/proc/self/cgroup", "3:cpu,cpuacct:/job\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "200000\n"},
        {"/sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000\n"},
    });
    EXPECT_EQ(2, UsableCores(root + "/v1"));
    // This very process: what the kernel says it may run on.
    cpu_set_t set;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
    EXPECT_LE(UsableCores(), CPU_COUNT(&set));
}

}  // namespace
