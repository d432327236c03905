/*
 * Checks how the CPU count is worked out from cgroup quotas and the affinity mask. The quota texts
 * are tested alone first, then through cgroupCpuLimit on folder trees built by fakeRoot, where
 * proc/self/cgroup gives the process's path and mountinfo says where that path lies on disk. The
 * last test uses the real system: it narrows the calling thread's mask and must put it back. An
 * empty optional means that no limit was found.
 */
#include "core/cpu_budget.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(CpuBudget, QuotaTextsGiveCpusRoundedUp)
{
    // The count is quota / period rounded up: 150000 / 100000 = 1.5 gives 2, and 50000 / 100000
    // gives 1, so a valid quota never yields 0 CPUs. A third number is ignored; a zero or negative
    // quota, a zero period or unreadable text gives no limit.
    const struct {
        const char *text;
        std::optional<int> cpus;
    } cpuMax[] = {
        {"max 100000\n", std::nullopt}, {"200000 100000\n", 2}, {"150000 100000", 2}, {"50000 100000\n", 1},
        {"100000", 1}, // the period left out: 100 ms
        {"-1 100000", std::nullopt},    {"0 100000", std::nullopt}, {"", std::nullopt},
        {"fast 100000", std::nullopt},  {"100000 0", std::nullopt}, {"400000 100000 7", 4},
    };
    for (const auto &c : cpuMax)
        EXPECT_EQ(cpus::cpusFromCpuMax(c.text), c.cpus) << '"' << c.text << '"';

    // Quota and period come from two files here, and an empty period gives no limit, unlike a
    // period left out of cpu.max. 1000 / 100000 = 0.01 still rounds up to 1.
    const struct {
        const char *quota, *period;
        std::optional<int> cpus;
    } cfs[] = {
        {"-1\n", "100000\n", std::nullopt}, {"300000\n", "100000\n", 3}, {"250000", "100000", 3},
        {"1000", "100000", 1},               {"x", "100000", std::nullopt}, {"100000", "", std::nullopt},
    };
    for (const auto &c : cfs)
        EXPECT_EQ(cpus::cpusFromCfsQuota(c.quota, c.period), c.cpus) << c.quota << " / " << c.period;
}

// A folder laid out as / would be, with the files a layout names.
fs::path fakeRoot(const std::string &name, const std::map<std::string, std::string> &files)
{
    // Paths in the map must be relative: joining an absolute path with / would discard root and
    // write outside the test folder.
    const fs::path root = fs::path(testsupport::tempDir().toStdString()) / name;
    for (const auto &[path, text] : files) {
        const fs::path file = root / path;
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a reader opens it.
        std::ofstream(file, std::ios::binary) << text;
    }
    return root;
}

// In a mountinfo line the fourth field is the cgroup shown at the mount, the fifth is the mount
// point, and the file system type follows the lone dash.
const std::string kV2Mount = "30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// Two v1 hierarchies, told apart by the controllers in the last field; picking the memory mount
// would read the wrong quota.
const std::string kV1CpuMount = "31 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid - cgroup cgroup rw,cpu,cpuacct\n"
                                "32 25 0:28 / /sys/fs/cgroup/memory rw,nosuid - cgroup cgroup rw,memory\n";

TEST(CpuBudget, CgroupQuotaIsReadAtTheProcesssOwnPath)
{
    // The quota comes from the process's own cgroup and those above it, and the smallest counts:
    // in the hybrid case v1 gives 400000 / 100000 = 4 and v2 gives 2.5, rounded to 3, so 3 wins.
    // When the mount already shows /docker/x, that prefix must be dropped from the process's path,
    // which leaves the files right at the mount point. In mountinfo a blank is written as \040 and
    // has to be decoded.
    const struct {
        // Also the name of the layout's folder, so two cases should not share one.
        const char *name;
        std::map<std::string, std::string> files;
        std::optional<int> cpus;
    } cases[] = {
        {"v2 own path",
         {{"proc/self/cgroup", "0::/user.slice/job\n"},
          {"proc/self/mountinfo", kV2Mount},
          {"sys/fs/cgroup/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/user.slice/job/cpu.max", "200000 100000\n"}},
         2},
        {"v2 a parent's quota holds for its children",
         {{"proc/self/cgroup", "0::/a/b\n"},
          {"proc/self/mountinfo", kV2Mount},
          {"sys/fs/cgroup/a/cpu.max", "100000 100000\n"},
          {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}},
         1},
        {"v2 no quota",
         {{"proc/self/cgroup", "0::/a\n"}, {"proc/self/mountinfo", kV2Mount}, {"sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 quota of another cgroup does not count",
         {{"proc/self/cgroup", "0::/a\n"},
          {"proc/self/mountinfo", kV2Mount},
          {"sys/fs/cgroup/a/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/other/cpu.max", "100000 100000\n"}},
         std::nullopt},
        {"v1 only",
         {{"proc/self/cgroup", "5:memory:/docker/x\n4:cpu,cpuacct:/docker/x\n"},
          {"proc/self/mountinfo", kV1CpuMount},
          {"sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "300000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/memory/docker/x/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/memory/docker/x/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 mounted at the container's own cgroup",
         {{"proc/self/cgroup", "4:cpu,cpuacct:/docker/x\n"},
          {"proc/self/mountinfo",
           "31 25 0:27 /docker/x /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpuacct,cpu\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "150000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v1 unlimited",
         {{"proc/self/cgroup", "4:cpu,cpuacct:/\n"},
          {"proc/self/mountinfo", kV1CpuMount},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"hybrid: the tighter of both",
         {{"proc/self/cgroup", "4:cpu,cpuacct:/s\n0::/s\n"},
          {"proc/self/mountinfo",
           kV1CpuMount + "33 25 0:29 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
          {"sys/fs/cgroup/cpu,cpuacct/s/cpu.cfs_quota_us", "400000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/s/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/unified/s/cpu.max", "250000 100000\n"}},
         3},
        {"mount point with a blank",
         {{"proc/self/cgroup", "0::/j\n"},
          {"proc/self/mountinfo", "30 1 0:26 / /sys/fs/my\\040cg rw - cgroup2 cgroup2 rw\n"},
          {"sys/fs/my cg/j/cpu.max", "100000 50000\n"}},
         2},
        {"no cgroup files", {}, std::nullopt},
        {"garbage", {{"proc/self/cgroup", "::::\n\n"}, {"proc/self/mountinfo", "- - -\n x - y\n"}}, std::nullopt},
    };
    // With no files fakeRoot creates no folder either, so that case reads below a root that does
    // not exist.
    for (const auto &c : cases)
        EXPECT_EQ(cpus::cgroupCpuLimit(fakeRoot(c.name, c.files)), c.cpus) << c.name;
}

TEST(CpuBudget, UsableCountFollowsTheAffinityMask)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const int all = CPU_COUNT(&saved);
    EXPECT_EQ(cpus::affinityCpuCount(), all);
    EXPECT_GE(cpus::usableCpuCount(), 1);
    // Only a bound, since a quota on the machine running the test may lower the count below the
    // mask's.
    EXPECT_LE(cpus::usableCpuCount(), all);

    // Pinned to one CPU of the mask, this thread's process sees one (the
    // mask is per thread; sched_getaffinity(0) reads the calling thread's).
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU the mask allows; CPU 0 may be excluded, and pinning to a CPU that is not
    // permitted fails.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(cpus::affinityCpuCount(), 1);
    // Exact even under a quota, because a quota rounds up to at least 1.
    EXPECT_EQ(cpus::usableCpuCount(), 1);
    // Without this, later tests on this thread, and the threads they start, would stay on one CPU.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

} // namespace
