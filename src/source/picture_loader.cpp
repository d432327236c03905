#include "source/picture_loader.h"

#include "core/failure.h"
#include "core/message_text.h"
#include "source/bmp/dib_picture.h"
#include "source/file_bytes.h"
#include "source/picture_format.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<std::uint64_t> filesLoaded{0};

// Largest file the loader reads into memory.
constexpr qint64 kMaxPictureFileSize = qint64(1) << 30;
// Smallest step by which the read buffer grows past the reported size.
constexpr qint64 kMinGrowth = 64 * 1024;

[[noreturn]] void failTooLarge(const QString &path)
{
    throw Failure(QStringLiteral("File %1 is too large to load (more than %2 bytes)").arg(path).arg(kMaxPictureFileSize));
}

[[noreturn]] void failCannotOpen(const QString &path)
{
    throw Failure(QStringLiteral("Cannot open file %1").arg(path));
}

bool isRegularFile(const struct stat &info)
{
    return S_ISREG(info.st_mode);
}

// Opens `path` read-only when it is a regular file, and fails at once when it
// is not: a FIFO without a writer would block the open, a device or a socket
// would block or never end the read, a folder cannot be read. The kind is
// looked at before opening, so no device is ever opened, and again on the
// open descriptor, in case the name was replaced in between; the open itself
// cannot block.
void openRegularFile(QFile &file, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !isRegularFile(info))
        failCannotOpen(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        failCannotOpen(path);
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !isRegularFile(info) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failCannotOpen(path);
    }
}

// Reads to the end of the file, not just the size it reported when opened:
// a file may grow meanwhile, and some (under /proc) report no size at all.
QByteArray readWholeFile(QFile &file, const QString &path, qint64 reported)
{
    // One byte more than reported, so that the end shows without regrowing.
    QByteArray bytes(qsizetype(reported + 1), Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > kMaxPictureFileSize)
                failTooLarge(path);
            bytes.resize(qsizetype(std::min(std::max(done * 2, kMinGrowth), kMaxPictureFileSize + 1)));
        }
        const qint64 got = file.read(bytes.data() + done, bytes.size() - done);
        if (got < 0)
            throw Failure(kStreamReadError);
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

// The file mapped when it reports a size, else read: files under /proc
// report none, and a mapping would take only the size reported at the open.
std::shared_ptr<const FileBytes> pictureFileBytes(const QString &path)
{
    QFile file;
    openRegularFile(file, path);
    const qint64 reported = file.size();
    if (reported > kMaxPictureFileSize)
        failTooLarge(path);
    if (reported > 0)
        if (std::shared_ptr<const FileBytes> mapped = FileBytes::map(file.handle(), std::size_t(reported)))
            return mapped;
    return FileBytes::own(readWholeFile(file, path, reported));
}

} // namespace

QString pictureExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

std::unique_ptr<Picture> loadPicture(const QString &path, PictureDecode decode, PictureFormats formats)
{
    const QString extension = pictureExtension(path);
    const PictureFormat *format = pictureFormatFor(extension, formats);
    if (!format)
        throw Failure(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    const std::shared_ptr<const FileBytes> file = pictureFileBytes(path);
    filesLoaded.fetch_add(1, std::memory_order_relaxed);
    std::unique_ptr<Picture> picture = format->read(ReaderInput(file->bytes(), file));
    if (decode == PictureDecode::AtLoad)
        if (const auto *dib = dynamic_cast<const DibPicture *>(picture.get()))
            dib->convertWhole();
    // A file that shrank while mapped read as zeros from where it ends.
    if (file->shrank())
        throw Failure(kStreamReadError);
    return picture;
}

std::uint64_t pictureFilesLoaded()
{
    return filesLoaded.load(std::memory_order_relaxed);
}
