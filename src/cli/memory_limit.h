#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

// The default memory budget of a job list: half the physical memory, or the
// cgroup's memory limit when that is smaller.
std::uint64_t defaultMemoryBudget();

// A cgroup memory limit file's value ("max" and v1's "no limit" values give
// none).
std::optional<std::uint64_t> parseCgroupMemoryLimit(std::string_view text);

// The tightest memory limit on the process's cgroup or one above it, cgroup
// v2 (memory.max) or v1 (memory.limit_in_bytes), read from the files under
// `root` ("/" on a live system). Empty when none is set or none can be read.
std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path &root);
