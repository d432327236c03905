#include "core/cpu_budget.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace cpus {

namespace {

// Masks are read for up to this many CPUs.
constexpr int kMaxMaskCpus = 1 << 16;
// A cgroup file is a line or two; anything longer is not one.
constexpr std::streamsize kMaxCgroupFileBytes = 4096;
// /proc/self/mountinfo and /proc/self/cgroup: a few hundred lines at most.
constexpr std::streamsize kMaxProcFileBytes = std::streamsize(1) << 20;

std::optional<std::string> readText(const std::filesystem::path &file, std::streamsize limit)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(std::size_t(limit), '\0');
    in.read(text.data(), limit);
    text.resize(std::size_t(in.gcount()));
    return text;
}

std::string_view trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<long long> parseInteger(std::string_view s)
{
    s = trimmed(s);
    long long v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<int> cpusFromQuota(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    const long long cpus = quota / period + (quota % period != 0);
    return int(std::min<long long>(cpus, kMaxMaskCpus));
}

std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

bool listHas(std::string_view list, std::string_view item)
{
    const std::vector<std::string_view> items = split(list, ',');
    return std::find(items.begin(), items.end(), item) != items.end();
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string unescaped(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() &&
            std::all_of(s.begin() + i + 1, s.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct CgroupMount {
    std::string root;  // the hierarchy's folder seen at the mount point
    std::string point; // where it is mounted
};

// The process's cgroup path in the v2 hierarchy ("0::/path") or in the v1
// hierarchy that holds `controller` ("4:cpu,cpuacct:/path").
std::optional<std::string> cgroupPath(std::string_view cgroupFile, bool v2, std::string_view controller)
{
    for (std::string_view line : split(cgroupFile, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (v2 ? (id == "0" && controllers.empty()) : listHas(controllers, controller))
            return std::string(path);
    }
    return std::nullopt;
}

// The mount of the v2 hierarchy, or of the v1 hierarchy with `controller`.
std::optional<CgroupMount> cgroupMount(std::string_view mountinfo, bool v2, std::string_view controller)
{
    for (std::string_view line : split(mountinfo, '\n')) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> fields = split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = split(line.substr(dash + 3), ' ');
        if (fields.size() < 5 || tail.size() < 3)
            continue;
        const bool match = v2 ? tail[0] == "cgroup2" : tail[0] == "cgroup" && listHas(tail[2], controller);
        if (match)
            return CgroupMount{unescaped(fields[3]), unescaped(fields[4])};
    }
    return std::nullopt;
}

// The folders to check, the process's own first, then each one above it up
// to the mount point.
std::vector<std::filesystem::path> cgroupFolders(const std::filesystem::path &root, const CgroupMount &mount,
                                                 const std::string &path)
{
    std::string rel;
    if (mount.root == "/")
        rel = path;
    else if (path == mount.root)
        rel.clear();
    else if (path.starts_with(mount.root + "/"))
        rel = path.substr(mount.root.size());
    // Otherwise the process's cgroup is not under this mount (a namespace
    // shows it elsewhere): only the mount point's own limit applies.
    std::filesystem::path dir = root / std::filesystem::path(mount.point).relative_path();
    std::vector<std::filesystem::path> folders{dir};
    for (const std::filesystem::path &part : std::filesystem::path(rel).relative_path().lexically_normal()) {
        if (part.empty() || part == "." || part == "..")
            continue;
        dir /= part;
        folders.push_back(dir);
    }
    std::reverse(folders.begin(), folders.end());
    return folders;
}

void tighten(std::optional<int> &limit, std::optional<int> candidate)
{
    if (candidate && (!limit || *candidate < *limit))
        limit = candidate;
}

} // namespace

std::optional<int> cpusFromCpuMax(std::string_view cpuMax)
{
    const std::vector<std::string_view> parts = split(trimmed(cpuMax), ' ');
    if (parts.empty() || parts[0] == "max")
        return std::nullopt;
    const std::optional<long long> quota = parseInteger(parts[0]);
    // The period may be left out; the kernel's default is 100 ms.
    const std::optional<long long> period = parts.size() > 1 ? parseInteger(parts[1]) : 100000;
    if (!quota || !period)
        return std::nullopt;
    return cpusFromQuota(*quota, *period);
}

std::optional<int> cpusFromCfsQuota(std::string_view quotaUs, std::string_view periodUs)
{
    const std::optional<long long> quota = parseInteger(quotaUs);
    const std::optional<long long> period = parseInteger(periodUs);
    if (!quota || !period)
        return std::nullopt;
    return cpusFromQuota(*quota, *period);
}

std::optional<int> cgroupCpuLimit(const std::filesystem::path &root)
{
    const std::optional<std::string> cgroupFile = readText(root / "proc/self/cgroup", kMaxProcFileBytes);
    const std::optional<std::string> mountinfo = readText(root / "proc/self/mountinfo", kMaxProcFileBytes);
    if (!cgroupFile || !mountinfo)
        return std::nullopt;
    std::optional<int> limit;
    // Hybrid machines have both hierarchies; a quota may be set in either.
    if (const auto path = cgroupPath(*cgroupFile, true, {}))
        if (const auto mount = cgroupMount(*mountinfo, true, {}))
            for (const std::filesystem::path &dir : cgroupFolders(root, *mount, *path))
                if (const auto text = readText(dir / "cpu.max", kMaxCgroupFileBytes))
                    tighten(limit, cpusFromCpuMax(*text));
    if (const auto path = cgroupPath(*cgroupFile, false, "cpu"))
        if (const auto mount = cgroupMount(*mountinfo, false, "cpu"))
            for (const std::filesystem::path &dir : cgroupFolders(root, *mount, *path)) {
                const auto quota = readText(dir / "cpu.cfs_quota_us", kMaxCgroupFileBytes);
                const auto period = readText(dir / "cpu.cfs_period_us", kMaxCgroupFileBytes);
                if (quota && period)
                    tighten(limit, cpusFromCfsQuota(*quota, *period));
            }
    return limit;
}

int affinityCpuCount()
{
    for (int cpus = 1024; cpus <= kMaxMaskCpus; cpus *= 2) {
        cpu_set_t *mask = CPU_ALLOC(cpus);
        if (!mask)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, mask);
        const int got = sched_getaffinity(0, size, mask);
        const int count = got == 0 ? CPU_COUNT_S(size, mask) : 0;
        CPU_FREE(mask);
        if (got == 0)
            return std::max(count, 1);
        if (errno != EINVAL) // EINVAL: the kernel's mask is larger
            break;
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int usableCpuCount()
{
    int count = affinityCpuCount();
    if (const std::optional<int> quota = cgroupCpuLimit("/"))
        count = std::min(count, *quota);
    return std::max(count, 1);
}

} // namespace cpus
