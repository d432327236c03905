#include "extract/save_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinksFollowed = 40;

// The link's text, or nothing when it cannot be read.
std::optional<QByteArray> readLink(const QByteArray &path)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), text.data(), std::size_t(text.size()));
    if (n < 0 || n >= text.size())
        return std::nullopt;
    text.truncate(n);
    return text;
}

} // namespace

std::optional<SaveTarget> resolveSaveTarget(const QByteArray &path)
{
    QByteArray file = path;
    int followed = 0;
    for (;; ++followed) {
        if (file.isEmpty() || file.contains('\0'))
            return std::nullopt;
        struct stat st;
        // A name that does not exist (yet) or cannot be looked at is what the
        // save opens; the open then tells what is wrong with it.
        if (::lstat(file.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (followed == kMaxLinksFollowed)
            return std::nullopt;
        const std::optional<QByteArray> link = readLink(file);
        if (!link || link->isEmpty())
            return std::nullopt;
        if (link->startsWith('/')) {
            file = *link;
        } else {
            const qsizetype slash = file.lastIndexOf('/');
            file = slash < 0 ? *link : file.left(slash + 1) + *link;
        }
    }

    // The system follows a magic link to its file, not to its text ("pipe:[7]"
    // for a pipe).
    struct stat given, reached;
    if (followed > 0 && ::stat(path.constData(), &given) == 0
        && (::stat(file.constData(), &reached) != 0 || given.st_dev != reached.st_dev
            || given.st_ino != reached.st_ino)) {
        SaveTarget target;
        target.asGiven = true;
        return target;
    }

    const qsizetype slash = file.lastIndexOf('/');
    SaveTarget target;
    target.name = file.mid(slash + 1);
    target.folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
    if (target.name.isEmpty())
        return std::nullopt;
    return target;
}
