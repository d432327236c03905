#pragma once

// How many CPUs this process may use: the CPUs of its affinity mask, capped
// by a CPU quota of its cgroup. Work sized by std::thread::hardware_concurrency()
// would start a thread for every CPU of the machine, also when the process
// is pinned to two of them or runs in a container with a quota of one.

#include <filesystem>
#include <optional>
#include <string_view>

namespace cpus {

// CPUs allowed by a quota of `quota` microseconds per `period`, rounded up.
// Empty for no limit ("max", -1) and for text that is not a quota.
std::optional<int> cpusFromCpuMax(std::string_view cpuMax);                          // cgroup v2 cpu.max
std::optional<int> cpusFromCfsQuota(std::string_view quotaUs, std::string_view periodUs); // cgroup v1

// The tightest CPU quota set on the process's own cgroup or one above it,
// in cgroup v2 (cpu.max) and in a v1 hierarchy with the cpu controller
// (cpu.cfs_quota_us / cpu.cfs_period_us), both checked. Reads
// root/proc/self/cgroup and root/proc/self/mountinfo and the files under
// the mount points they name, each prefixed with `root` ("/" on a live
// system, a prepared folder in tests). Empty when no quota is set or none
// can be read.
std::optional<int> cgroupCpuLimit(const std::filesystem::path &root);

// CPUs in this process's affinity mask (sched_getaffinity); the hardware's
// count where the mask cannot be read.
int affinityCpuCount();

// min(affinityCpuCount(), cgroupCpuLimit("/")), at least 1. Computed on
// every call; the worker pool reads it once.
int usableCpuCount();

} // namespace cpus
