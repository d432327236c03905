#include "cli/memory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// cgroup v1 writes "no limit" as a number near 2^63.
constexpr std::uint64_t kNoLimitAbove = std::uint64_t(1) << 60;

std::optional<std::string> readText(const std::filesystem::path &path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The smallest limit in `file` of `folder` and each folder above it, up to
// and including `top`.
std::optional<std::uint64_t> tightestUpwards(const std::filesystem::path &top, std::filesystem::path folder,
                                             const char *file)
{
    std::optional<std::uint64_t> tightest;
    for (int depth = 0; depth < 64; ++depth) {
        if (const std::optional<std::string> text = readText(folder / file))
            if (const std::optional<std::uint64_t> limit = parseCgroupMemoryLimit(*text))
                tightest = std::min(tightest.value_or(*limit), *limit);
        if (folder == top || !folder.has_parent_path() || folder.parent_path() == folder)
            break;
        folder = folder.parent_path();
    }
    return tightest;
}

std::uint64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t(1) << 32; // unknown: assume 4 GiB
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

} // namespace

std::optional<std::uint64_t> parseCgroupMemoryLimit(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value >= kNoLimitAbove)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path &root)
{
    const std::optional<std::string> cgroups = readText(root / "proc/self/cgroup");
    if (!cgroups)
        return std::nullopt;
    std::optional<std::uint64_t> tightest;
    const auto take = [&](std::optional<std::uint64_t> limit) {
        if (limit)
            tightest = std::min(tightest.value_or(*limit), *limit);
    };
    std::istringstream lines(*cgroups);
    for (std::string line; std::getline(lines, line);) {
        // "ID:CONTROLLERS:PATH"; v2 has ID 0 and no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        const std::filesystem::path relative = std::filesystem::path(path).relative_path();
        if (controllers.empty()) {
            const std::filesystem::path top = root / "sys/fs/cgroup";
            take(tightestUpwards(top, top / relative, "memory.max"));
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            const std::filesystem::path top = root / "sys/fs/cgroup/memory";
            take(tightestUpwards(top, top / relative, "memory.limit_in_bytes"));
        }
    }
    return tightest;
}

std::uint64_t defaultMemoryBudget()
{
    const std::uint64_t half = physicalMemory() / 2;
    const std::optional<std::uint64_t> limit = cgroupMemoryLimit("/");
    return limit ? std::min(half, *limit) : half;
}
