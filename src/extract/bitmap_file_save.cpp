// Saving a bitmap file so that a failed save never passes for a good one and
// never costs the user the file that was there:
// - a new file is written under a temporary name and renamed into place;
// - an existing file is replaced the same way when the new file can be given
//   its identity (owner, group, mode, attributes, its only name), with the
//   data synced before the rename and the folder after it;
// - otherwise it is written in place, after the space for the whole new file
//   has been reserved, so that a full disk fails before a byte changes;
// - a pipe or a device is written into as it is.
#include "extract/bmp_writer.h"

#include "extract/bmp24_encoder.h"
#include "extract/encoded_pieces.h"
#include "extract/file_content.h"
#include "extract/file_handle.h"
#include "extract/file_identity.h"
#include "extract/held_signals.h"
#include "extract/save_file_ops.h"
#include "extract/save_target.h"

#include "core/failure.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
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

constexpr const char *kStreamWriteError = "Stream write error";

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

// A bitmap's file, encoded piece by piece as it is written, never whole in
// memory.
class BmpFileContent final : public FileContent {
public:
    // Fails as Bmp24Encoder does, before any file is touched.
    explicit BmpFileContent(const Bitmap &bitmap)
        : bitmap_(bitmap), size_(bmp24Layout(bitmap.width(), bitmap.height()).fileBytes)
    {
    }
    std::uint64_t size() const override { return size_; }
    bool writeTo(int fd) const override
    {
        Bmp24Encoder encoder(bitmap_);
        EncodedPieces pieces(encoder);
        for (std::span<const std::uint8_t> piece = pieces.next(); !piece.empty(); piece = pieces.next()) {
            if (!writeFully(fd, piece.data(), piece.size()))
                return false;
        }
        return true;
    }

private:
    const Bitmap &bitmap_;
    std::uint64_t size_;
};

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

// A new file beside the target, removed again unless it was renamed into
// place.
class TemporaryFile {
public:
    TemporaryFile(int folder, const QByteArray &targetName, mode_t mode)
        : folder_(folder)
    {
        // Cut before a UTF-8 sequence, not through it.
        qsizetype stemBytes = std::min(kTempNameStemBytes, targetName.size());
        while (stemBytes > 0 && stemBytes < targetName.size() && (uchar(targetName[stemBytes]) & 0xc0) == 0x80)
            --stemBytes;
        const QByteArray stem = targetName.left(stemBytes);
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int i = 0; i < kTempNameTries && !file_; ++i) {
            name_ = '.' + stem + '.';
            for (int c = 0; c < kTempNameRandomChars; ++c)
                name_ += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
            file_ = FileHandle(
                ::openat(folder, name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!file_ && errno != EEXIST)
                break;
        }
        placed_ = !file_;
    }
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    explicit operator bool() const { return bool(file_); }
    int fd() const { return file_.get(); }
    bool close() { return file_.close(); }

    // Renames the file over `name`; 0 or the error.
    int renameOver(const QByteArray &name, unsigned flags)
    {
        const int result = flags == 0 ? ::renameat(folder_, name_.constData(), folder_, name.constData())
                                      : ::renameat2(folder_, name_.constData(), folder_, name.constData(), flags);
        if (result != 0)
            return errno;
        placed_ = true;
        return 0;
    }

    void discard()
    {
        file_ = FileHandle();
        if (!placed_)
            ::unlinkat(folder_, name_.constData(), 0);
        placed_ = true;
    }

private:
    int folder_;
    QByteArray name_;
    FileHandle file_;
    bool placed_ = true;
};

enum class Outcome { Saved, NameTaken };

// Nothing is lost when a crash takes a file that replaced nothing: no sync.
Outcome saveNew(const Folder &folder, const SaveTarget &target, const FileContent &content, const QString &shownName)
{
    TemporaryFile temp(folder.handle.get(), target.name, 0666);
    if (!temp)
        throw cannotCreate(shownName);
    if (!content.writeTo(temp.fd()) || !temp.close())
        throw writeError();
    int error = temp.renameOver(target.name, RENAME_NOREPLACE);
    if (error == EEXIST)
        return Outcome::NameTaken;
    if (error == EINVAL || unsupported(error)) // a file system without RENAME_NOREPLACE
        error = temp.renameOver(target.name, 0);
    if (error != 0)
        throw writeError();
    return Outcome::Saved;
}

// The old file stays whole until the rename; from there on the new one is
// in place, and a failure to sync the folder is still reported.
void replaceByRename(const Folder &folder, const SaveTarget &target, TemporaryFile &temp, const FileContent &content)
{
    const SaveFileOps &ops = saveFileOps();
    if (!content.writeTo(temp.fd()) || !synced(ops.fdatasync(temp.fd())) || !temp.close()
        || temp.renameOver(target.name, 0) != 0)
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

// With the space reserved, only a failing disk stops the write; the file may
// then hold a mix of old and new.
void writeInPlace(FileHandle &file, off_t size, const FileContent &content)
{
    if (!content.writeTo(file.get()) || ::ftruncate(file.get(), size) != 0
        || !synced(saveFileOps().fdatasync(file.get())) || !file.close())
        throw writeError();
}

void replaceExisting(const Folder &folder, const SaveTarget &target, FileHandle &existing, const struct stat &st,
                     const FileContent &content, const QString &shownName)
{
    const off_t size = off_t(content.size());
    const int folderFd = folder.handle.get();
    if (st.st_nlink > 1) {
        // A rename would part the file's names.
        if (reserve(existing.get(), size) == Reservation::Made)
            return writeInPlace(existing, size, content);
        TemporaryFile temp(folderFd, target.name, 0600);
        if (!temp)
            throw cannotCreate(shownName);
        copyFileIdentity(existing.get(), st, temp.fd()); // as far as it goes: the data comes first
        return replaceByRename(folder, target, temp, content);
    }
    TemporaryFile temp(folderFd, target.name, 0600);
    if (temp && copyFileIdentity(existing.get(), st, temp.fd()))
        return replaceByRename(folder, target, temp, content);
    // No file can be made beside it, or not one that is the same file to its
    // users.
    if (reserve(existing.get(), size) == Reservation::Made) {
        temp.discard();
        return writeInPlace(existing, size, content);
    }
    if (!temp)
        throw cannotCreate(shownName);
    replaceByRename(folder, target, temp, content);
}

Outcome saveOnce(const QByteArray &path, const FileContent &content, const QString &shownName)
{
    const std::optional<SaveTarget> target = resolveSaveTarget(path);
    if (!target)
        throw cannotCreate(shownName);
    const std::optional<Folder> folder = openFolder(target->folder);
    if (!folder)
        throw cannotCreate(shownName);

    // Not blocking on a pipe without a reader: that cannot be written.
    FileHandle existing(::openat(folder->handle.get(), target->name.constData(),
                                 O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!existing) {
        if (errno == ENOENT)
            return saveNew(*folder, *target, content, shownName);
        if (errno == ELOOP) // a link put in the file's place since it was resolved
            return Outcome::NameTaken;
        throw cannotCreate(shownName);
    }
    struct stat st;
    const int flags = ::fcntl(existing.get(), F_GETFL);
    if (::fstat(existing.get(), &st) != 0 || flags < 0 || ::fcntl(existing.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw cannotCreate(shownName);

    if (!S_ISREG(st.st_mode)) {
        // A pipe or a device takes the bytes as they come; it is never
        // replaced, reserved, truncated or synced.
        if (!content.writeTo(existing.get()) || !existing.close())
            throw writeError();
        return Outcome::Saved;
    }
    // A file its owner may not write is read-only to root as well.
    if ((st.st_mode & S_IWUSR) == 0)
        throw cannotCreate(shownName);
    replaceExisting(*folder, *target, existing, st, content, shownName);
    return Outcome::Saved;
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

void saveBitmapFile(const QString &path, const Bitmap &bitmap)
{
    // Before the file is touched: an empty bitmap must not replace a file.
    const BmpFileContent content(bitmap);
    saveFileContent(path, content);
}
