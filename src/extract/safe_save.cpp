// Saving a file so that a failed save never passes for a good one and
// never costs the user the file that was there:
// - a new file is written nameless (O_TMPFILE), or where the file system
//   cannot make one under a hidden temporary name, and put into place whole;
// - an existing file is replaced the same way when the new file can be given
//   its identity (owner, group, mode, attributes, its only name), with the
//   data synced before the rename and the folder after it;
// - otherwise it is written in place under an exclusive lock, after the
//   space for the whole new file has been reserved, so that a full disk
//   fails before a byte changes;
// - a pipe or a device is written into as it is;
// - an ending signal removes the temporary names and waits for a write in
//   place (ending_signals.h).
#include "extract/safe_save.h"

#include "extract/ending_signals.h"
#include "extract/file_handle.h"
#include "extract/file_identity.h"
#include "extract/held_signals.h"
#include "extract/save_file_ops.h"
#include "extract/save_target.h"

#include "core/failure.h"
#include "core/message_text.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace {

// Saves tried when another file takes the name while the save runs.
constexpr int kSaveAttempts = 3;

// A temporary file is ".<start of the name>.<random>" beside the target.
constexpr qsizetype kTempNameStemBytes = 64;
constexpr int kTempNameRandomChars = 8;
constexpr int kTempNameTries = 32;

Failure cannotCreate(const QString &shownName)
{
    return Failure(QStringLiteral("Cannot create file %1").arg(shownName));
}

Failure writeError()
{
    return Failure(kStreamWriteError);
}

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// A file system that does not sync (EINVAL, EROFS) has nothing to lose.
bool synced(int result)
{
    return result == 0 || errno == EINVAL || errno == EROFS;
}

struct Folder {
    FileHandle handle;
    bool syncable = true; // false when it can be entered but not read
};

std::optional<Folder> openFolder(const QByteArray &path)
{
    Folder folder{FileHandle(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), true};
    if (!folder.handle && errno == EACCES)
        folder = {FileHandle(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)), false};
    if (!folder.handle)
        return std::nullopt;
    return folder;
}

QByteArray temporaryStem(const QByteArray &targetName)
{
    // Cut before a UTF-8 sequence, not through it.
    qsizetype stemBytes = std::min(kTempNameStemBytes, targetName.size());
    while (stemBytes > 0 && stemBytes < targetName.size() && (uchar(targetName[stemBytes]) & 0xc0) == 0x80)
        --stemBytes;
    return '.' + targetName.left(stemBytes) + '.';
}

QByteArray randomTemporaryName(const QByteArray &stem)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = stem;
    for (int c = 0; c < kTempNameRandomChars; ++c)
        name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return name;
}

// A nameless file is given a name through its descriptor's link in /proc.
QByteArray descriptorLink(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// A new file beside the target: nameless (O_TMPFILE) where the file system
// allows it, so that nothing can be left behind until it is whole, else
// under a hidden random name that an ending signal removes. Removed again
// unless it was put into place.
class TemporaryFile {
public:
    TemporaryFile(int folder, const QByteArray &targetName, mode_t mode)
        : folder_(folder), stem_(temporaryStem(targetName))
    {
        file_ = FileHandle(saveFileOps().openNameless(folder, mode));
        if (file_)
            return;
        for (int i = 0; i < kTempNameTries && !file_; ++i) {
            const UncutStretch uncut;
            name_ = randomTemporaryName(stem_);
            file_ = FileHandle(
                ::openat(folder, name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!file_) {
                name_.clear();
                if (errno != EEXIST)
                    break;
            } else if (!held_.hold(folder, name_)) {
                ::unlinkat(folder, name_.constData(), 0);
                name_.clear();
                file_ = FileHandle();
                break;
            }
        }
    }
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    explicit operator bool() const { return bool(file_); }
    int fd() const { return file_.get(); }

    // Gives the whole file the name `name` where no file has it: 0, EEXIST
    // when one has, or another error.
    int placeNew(const QByteArray &name)
    {
        if (name_.isEmpty()) {
            if (::linkat(AT_FDCWD, descriptorLink(file_.get()).constData(), folder_, name.constData(),
                         AT_SYMLINK_FOLLOW)
                != 0)
                return errno;
            if (!file_.close()) {
                ::unlinkat(folder_, name.constData(), 0);
                return EIO;
            }
            return 0;
        }
        if (!file_.close())
            return EIO;
        int error = renameOver(name, RENAME_NOREPLACE);
        if (error == EINVAL || unsupported(error)) // a file system without RENAME_NOREPLACE
            error = renameOver(name, 0);
        return error;
    }

    // Puts the whole file in the place of `name`: 0 or the error. A nameless
    // file takes a hidden name first, the rename's source.
    int replace(const QByteArray &name)
    {
        if (name_.isEmpty() && file_) {
            const QByteArray link = descriptorLink(file_.get());
            for (int i = 0; i < kTempNameTries && name_.isEmpty(); ++i) {
                const UncutStretch uncut;
                QByteArray hidden = randomTemporaryName(stem_);
                if (::linkat(AT_FDCWD, link.constData(), folder_, hidden.constData(), AT_SYMLINK_FOLLOW) != 0) {
                    if (errno != EEXIST)
                        return errno;
                    continue;
                }
                name_ = std::move(hidden);
                if (!held_.hold(folder_, name_))
                    return ENFILE; // discard() removes it
            }
            if (name_.isEmpty())
                return EEXIST;
        }
        if (!file_.close())
            return EIO;
        return renameOver(name, 0);
    }

    void discard()
    {
        file_ = FileHandle();
        if (name_.isEmpty())
            return;
        const UncutStretch uncut;
        ::unlinkat(folder_, name_.constData(), 0);
        name_.clear();
        held_.release();
    }

private:
    int renameOver(const QByteArray &name, unsigned flags)
    {
        const UncutStretch uncut;
        const int result = flags == 0 ? ::renameat(folder_, name_.constData(), folder_, name.constData())
                                      : ::renameat2(folder_, name_.constData(), folder_, name.constData(), flags);
        if (result != 0)
            return errno;
        name_.clear();
        held_.release();
        return 0;
    }

    int folder_;
    QByteArray stem_;
    QByteArray name_; // empty while the file is nameless or once it is in place
    FileHandle file_;
    HeldTemporaryName held_;
};

enum class Outcome { Saved, NameTaken };

// Nothing is lost when a crash takes a file that replaced nothing: no sync.
Outcome saveNew(const Folder &folder, const SaveTarget &target, const FileContent &content, const QString &shownName)
{
    TemporaryFile temp(folder.handle.get(), target.name, 0666);
    if (!temp)
        throw cannotCreate(shownName);
    if (!content.writeTo(temp.fd()))
        throw writeError();
    const int error = temp.placeNew(target.name);
    if (error == EEXIST)
        return Outcome::NameTaken;
    if (error != 0)
        throw writeError();
    return Outcome::Saved;
}

// The old file stays whole until the rename; from there on the new one is
// in place, and a failure to sync the folder is still reported.
void replaceByRename(const Folder &folder, const SaveTarget &target, TemporaryFile &temp, const FileContent &content)
{
    const SaveFileOps &ops = saveFileOps();
    if (!content.writeTo(temp.fd()) || !synced(ops.fdatasync(temp.fd())) || temp.replace(target.name) != 0)
        throw writeError();
    if (folder.syncable && !synced(ops.fsync(folder.handle.get())))
        throw writeError();
}

enum class Reservation { Made, Unsupported };

// Makes sure the file can grow to `size` before any of its bytes change;
// fails with "Stream write error" when the disk, a quota or the file-size
// limit leaves no room. The file's size and content stay as they are.
Reservation reserve(int fd, off_t size)
{
    rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        throw writeError();
    for (;;) {
        if (saveFileOps().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
            return Reservation::Made;
        if (errno == EINTR)
            continue;
        if (unsupported(errno))
            return Reservation::Unsupported;
        throw writeError();
    }
}

// Waits until no other save writes the file in place: the lock is held until
// the file is closed. A file system without locks is written unlocked.
void lockForWriting(const FileHandle &file)
{
    while (::flock(file.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Whether `name` in the folder still is the file open as `file`: a save that
// waited for the lock may find it replaced meanwhile.
bool stillNamed(const Folder &folder, const QByteArray &name, const FileHandle &file)
{
    struct stat named, open;
    return ::fstatat(folder.handle.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && ::fstat(file.get(), &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// With the space reserved, only a failing disk stops the write; the file may
// then hold a mix of old and new. An ending signal waits for the write.
void writeInPlace(FileHandle &file, off_t size, const FileContent &content)
{
    const UncutStretch uncut;
    if (!content.writeTo(file.get()) || ::ftruncate(file.get(), size) != 0
        || !synced(saveFileOps().fdatasync(file.get())) || !file.close())
        throw writeError();
}

// A pipe or a device takes the bytes as they come; it is never replaced,
// reserved, truncated or synced.
void writeInto(FileHandle &file, const FileContent &content)
{
    if (!content.writeTo(file.get()) || !file.close())
        throw writeError();
}

Outcome replaceExisting(const Folder &folder, const SaveTarget &target, FileHandle &existing, const struct stat &st,
                        const FileContent &content, const QString &shownName)
{
    const off_t size = off_t(content.size());
    const int folderFd = folder.handle.get();
    const auto lockedInPlace = [&] {
        lockForWriting(existing);
        return stillNamed(folder, target.name, existing);
    };
    if (st.st_nlink > 1) {
        // A rename would part the file's names.
        if (!lockedInPlace())
            return Outcome::NameTaken;
        if (reserve(existing.get(), size) == Reservation::Made) {
            writeInPlace(existing, size, content);
            return Outcome::Saved;
        }
        TemporaryFile temp(folderFd, target.name, 0600);
        if (!temp)
            throw cannotCreate(shownName);
        copyFileIdentity(existing.get(), st, temp.fd()); // as far as it goes: the data comes first
        replaceByRename(folder, target, temp, content);
        return Outcome::Saved;
    }
    TemporaryFile temp(folderFd, target.name, 0600);
    if (temp && copyFileIdentity(existing.get(), st, temp.fd())) {
        replaceByRename(folder, target, temp, content);
        return Outcome::Saved;
    }
    // No file can be made beside it, or not one that is the same file to its
    // users.
    if (!lockedInPlace())
        return Outcome::NameTaken;
    if (reserve(existing.get(), size) == Reservation::Made) {
        temp.discard();
        writeInPlace(existing, size, content);
        return Outcome::Saved;
    }
    if (!temp)
        throw cannotCreate(shownName);
    replaceByRename(folder, target, temp, content);
    return Outcome::Saved;
}

// Opens for writing without blocking on a pipe that has no reader (that
// cannot be written), then blocks as usual.
FileHandle openForWriting(int folder, const char *name, int flags)
{
    FileHandle file(::openat(folder, name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
    if (!file)
        return file;
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        file = FileHandle();
        errno = error;
    }
    return file;
}

// A magic link's file (the pipe or terminal behind /dev/stdout), reached as
// the system reaches it: there is no folder to make a file in, so a regular
// file is written in place.
void saveAsGiven(const QByteArray &path, const FileContent &content, const QString &shownName)
{
    FileHandle file = openForWriting(AT_FDCWD, path.constData(), 0);
    struct stat st;
    if (!file || ::fstat(file.get(), &st) != 0)
        throw cannotCreate(shownName);
    if (!S_ISREG(st.st_mode))
        return writeInto(file, content);
    const off_t size = off_t(content.size());
    lockForWriting(file);
    reserve(file.get(), size);
    writeInPlace(file, size, content);
}

Outcome saveOnce(const QByteArray &path, const FileContent &content, const QString &shownName)
{
    const std::optional<SaveTarget> target = resolveSaveTarget(path);
    if (!target)
        throw cannotCreate(shownName);
    if (target->asGiven) {
        saveAsGiven(path, content, shownName);
        return Outcome::Saved;
    }
    const std::optional<Folder> folder = openFolder(target->folder);
    if (!folder)
        throw cannotCreate(shownName);

    FileHandle existing = openForWriting(folder->handle.get(), target->name.constData(), O_NOFOLLOW);
    if (!existing) {
        if (errno == ENOENT)
            return saveNew(*folder, *target, content, shownName);
        if (errno == ELOOP) // a link put in the file's place since it was resolved
            return Outcome::NameTaken;
        throw cannotCreate(shownName);
    }
    struct stat st;
    if (::fstat(existing.get(), &st) != 0)
        throw cannotCreate(shownName);
    if (!S_ISREG(st.st_mode)) {
        writeInto(existing, content);
        return Outcome::Saved;
    }
    // A file its owner may not write is read-only to root as well.
    if ((st.st_mode & S_IWUSR) == 0)
        throw cannotCreate(shownName);
    return replaceExisting(*folder, *target, existing, st, content, shownName);
}

} // namespace

bool writeFully(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void saveFileContent(const QString &path, const FileContent &content)
{
    const HeldWriteSignals held;
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        if (saveOnce(name, content, path) == Outcome::Saved)
            return;
    }
    throw cannotCreate(path);
}
