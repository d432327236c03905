#include "extract/file_identity.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// The names of the file's extended attributes; empty where the file system
// has none; nothing when they cannot be read.
std::optional<std::vector<std::string>> attributeNames(int fd)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return unsupported(errno) ? std::make_optional<std::vector<std::string>>() : std::nullopt;
        list.resize(std::size_t(size));
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
        if (n >= 0) {
            list.resize(std::size_t(n));
            break;
        }
        if (errno != ERANGE) // ERANGE: the list grew meanwhile
            return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = start;
        while (end < list.size() && list[end] != '\0')
            ++end;
        if (end > start)
            names.emplace_back(list.data() + start, end - start);
        start = end + 1;
    }
    return names;
}

std::optional<std::vector<char>> attributeValue(int fd, const std::string &name)
{
    std::vector<char> value;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        value.resize(std::size_t(size));
        const ssize_t n = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n >= 0) {
            value.resize(std::size_t(n));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

bool contains(const std::vector<std::string> &names, const std::string &name)
{
    for (const std::string &n : names) {
        if (n == name)
            return true;
    }
    return false;
}

// The copy may have got attributes of its own when it was made (a folder's
// default ACL): those the old file lacks go.
bool copyAttributes(int original, int copy)
{
    const std::optional<std::vector<std::string>> names = attributeNames(original);
    const std::optional<std::vector<std::string>> own = attributeNames(copy);
    if (!names || !own)
        return false;
    bool kept = true;
    for (const std::string &name : *own) {
        if (!contains(*names, name) && ::fremovexattr(copy, name.c_str()) != 0 && errno != ENODATA
            && !unsupported(errno))
            kept = false;
    }
    for (const std::string &name : *names) {
        const std::optional<std::vector<char>> value = attributeValue(original, name);
        if (!value) {
            kept = false;
            continue;
        }
        if (::fsetxattr(copy, name.c_str(), value->data(), value->size(), 0) != 0 && !unsupported(errno))
            kept = false;
    }
    return kept;
}

} // namespace

bool copyFileIdentity(int original, const struct stat &originalStat, int copy)
{
    struct stat st;
    if (::fstat(copy, &st) != 0)
        return false;
    bool kept = true;
    // Owner first: changing it clears the set-user-ID and set-group-ID bits.
    if ((st.st_uid != originalStat.st_uid || st.st_gid != originalStat.st_gid)
        && ::fchown(copy, originalStat.st_uid, originalStat.st_gid) != 0)
        kept = false;
    if (!copyAttributes(original, copy))
        kept = false;
    // After the ACL, which sets the group bits too; the mode is the old file's
    // as a whole.
    const mode_t mode = originalStat.st_mode & 07777;
    if (::fchmod(copy, mode) != 0)
        kept = false;
    // The system may drop a bit it does not allow (set-group-ID for a group
    // the process is not in) without an error.
    if (::fstat(copy, &st) != 0 || st.st_uid != originalStat.st_uid || st.st_gid != originalStat.st_gid
        || (st.st_mode & 07777) != mode)
        kept = false;
    return kept;
}
