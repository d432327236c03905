// A save that cannot write the whole file: a full disk, a file-size limit,
// a sync that fails, a file system that cannot reserve space.
#include "extract/bmp_writer.h"

#include "extract/fake_save_file_ops.h"
#include "support/folder_state.h"
#include "support/forked_child.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>

// Failure messages in test output as text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr const char *kStreamWriteError = "Stream write error";
constexpr const char *kSaved = "(no failure)";

// The save encodes and writes the file this much at a time.
constexpr qint64 kPieceBytes = qint64(1) << 20;
// The small disk; the free space on it is then cut down to what a case gives.
constexpr std::size_t kDiskBytes = std::size_t(8) << 20;
constexpr qint64 kPageBytes = 4096; // tmpfs counts its space in pages

using testsupport::failureOf;
using testsupport::fileBytes;
using testsupport::folderListing;
using testsupport::nameBytes;
using testsupport::writeFileBytes;

enum class Limit { FreeSpace, FileSize };
enum class Old { None, OneName, TwoNames }; // two names: written in place

const char *limitName(Limit limit)
{
    return limit == Limit::FreeSpace ? "free space" : "file-size limit";
}

const char *oldName(Old old)
{
    return old == Old::None ? "no old file" : old == Old::OneName ? "old file" : "old file with two names";
}

struct Case {
    int width, height;
    Limit limit;
    Old old;
    qint64 oldBytes;
    qint64 room; // bytes of the new file that fit
    bool saved;  // else "Stream write error" and nothing changed
};

class BitmapFileSaveFailures : public testing::Test {
protected:
    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    QByteArray oldFile(qint64 size) const
    {
        QByteArray bytes = encodeBmp24(testsupport::patternBitmap(3, 3)).append("old");
        bytes.append(QByteArray(std::max<qint64>(0, size - bytes.size()), 'o'));
        return bytes;
    }

    // "new", "old", "absent" or the size of whatever else it holds.
    static QString state(const QString &file, const QByteArray &oldBytes, const QByteArray &newBytes)
    {
        if (!QFile::exists(file))
            return QStringLiteral("absent");
        const QByteArray bytes = fileBytes(file);
        return bytes == newBytes ? QStringLiteral("new")
               : bytes == oldBytes ? QStringLiteral("old")
                                   : QStringLiteral("%1 other bytes").arg(bytes.size());
    }

    // What a case leaves: the message, the states of the names, the folder.
    static QString outcome(const QString &message, const QString &folder, Old old, const QByteArray &oldBytes,
                           const QByteArray &newBytes)
    {
        QString text = message + QStringLiteral("; texture.bmp ")
                       + state(folder + QStringLiteral("/texture.bmp"), oldBytes, newBytes);
        if (old == Old::TwoNames)
            text += QStringLiteral("; other.bmp ") + state(folder + QStringLiteral("/other.bmp"), oldBytes, newBytes);
        QStringList entries = folderListing(folder);
        entries.removeAll(QStringLiteral("filler"));
        return text + QStringLiteral("; folder ") + entries.join(QLatin1Char(' '));
    }

    static QString expectedOutcome(const Case &c)
    {
        const QString texture = c.saved ? QStringLiteral("new")
                                : c.old == Old::None ? QStringLiteral("absent")
                                                     : QStringLiteral("old");
        QString text = QString::fromUtf8(c.saved ? kSaved : kStreamWriteError) + QStringLiteral("; texture.bmp ")
                       + texture;
        if (c.old == Old::TwoNames)
            text += QStringLiteral("; other.bmp ") + texture;
        const char *entries = c.old == Old::TwoNames ? "other.bmp texture.bmp"
                              : c.old == Old::None && !c.saved ? ""
                                                               : "texture.bmp";
        return text + QStringLiteral("; folder ") + QString::fromUtf8(entries);
    }

    // Runs the case in a child: the small disk and the limit stay there,
    // and so does everything on that disk, so the child reports what the
    // save left.
    QString run(const Case &c, const QString &folder) const
    {
        const Bitmap bitmap = testsupport::patternBitmap(c.width, c.height);
        const QByteArray newBytes = encodeBmp24(bitmap);
        const QByteArray oldBytes = oldFile(c.oldBytes);
        return testsupport::inChild([&]() -> QString {
            if (c.limit == Limit::FreeSpace && !testsupport::mountSmallDisk(folder, kDiskBytes))
                return testsupport::childSetupFailed("mounting a small tmpfs");
            const QString target = folder + QStringLiteral("/texture.bmp");
            if (c.old != Old::None && !writeFileBytes(target, oldBytes))
                return QStringLiteral("cannot write the old file");
            if (c.old == Old::TwoNames && link(nameBytes(target).constData(), nameBytes(folder + "/other.bmp").constData()) != 0)
                return QStringLiteral("cannot link the old file");
            if (c.limit == Limit::FreeSpace) {
                QString problem = leaveFree(folder, target, c);
                if (!problem.isEmpty())
                    return problem;
            } else {
                const rlimit limit{rlim_t(c.room), rlim_t(c.room)};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return testsupport::childSetupFailed("setrlimit");
            }
            const QString message = failureOf([&] { saveBitmapFile(target, bitmap); });
            return outcome(message, folder, c.old, oldBytes, newBytes);
        });
    }

    // Fills the disk but for the room the case gives; written in place, the
    // new file also has the old one's pages.
    static QString leaveFree(const QString &folder, const QString &target, const Case &c)
    {
        struct stat st {};
        if (c.old == Old::TwoNames && stat(nameBytes(target).constData(), &st) != 0)
            return QStringLiteral("cannot stat the old file");
        const qint64 room = std::max<qint64>(0, c.room - qint64(st.st_blocks) * 512) / kPageBytes * kPageBytes;
        struct statvfs fs;
        if (statvfs(nameBytes(folder).constData(), &fs) != 0)
            return QStringLiteral("statvfs failed");
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        const int fd = open(nameBytes(folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool filled = fd >= 0 && (free == room || posix_fallocate(fd, 0, free - room) == 0);
        if (fd >= 0)
            close(fd);
        if (!filled || statvfs(nameBytes(folder).constData(), &fs) != 0
            || qint64(fs.f_bavail) * qint64(fs.f_frsize) != room)
            return QStringLiteral("cannot leave %1 bytes free").arg(room);
        return {};
    }

    void check(const Case &c)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << limitName(c.limit) << ", "
                                        << oldName(c.old) << " of " << c.oldBytes << " bytes, room " << c.room);
        const QString folder = path(QStringLiteral("case%1").arg(++cases_));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString result = run(c, folder);
        if (result.startsWith(testsupport::kChildSetupFailed)) {
            skipped_ << result;
            return;
        }
        EXPECT_EQ(result, expectedOutcome(c));
    }

    QTemporaryDir dir_;
    int cases_ = 0;
    QStringList skipped_;
};

// Wherever the file stops fitting, the save fails, the old file stays as it
// was and nothing else stays behind.
TEST_F(BitmapFileSaveFailures, FileThatDoesNotFitChangesNothing)
{
    struct Size {
        int width, height;
    };
    // 9 270 bytes, all in one small piece; 1 056 822 bytes, a full piece and
    // 8 246 bytes; 1 260 054 bytes, a full piece and 211 478 bytes.
    for (const Size size : {Size{64, 48}, Size{1024, 344}, Size{700, 600}}) {
        const qint64 fileBytes = encodeBmp24(testsupport::patternBitmap(size.width, size.height)).size();
        // At the first byte, inside the first piece, at the last byte (in the
        // last, partial piece).
        for (const qint64 room : {qint64(0), std::min(fileBytes, kPieceBytes) / 2, fileBytes - 1}) {
            for (const Limit limit : {Limit::FreeSpace, Limit::FileSize}) {
                for (const Old old : {Old::None, Old::OneName, Old::TwoNames})
                    check({size.width, size.height, limit, old, 100, room, false});
            }
        }
    }
    if (!skipped_.isEmpty())
        GTEST_SKIP() << skipped_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BitmapFileSaveFailures, FileThatJustFitsIsSaved)
{
    const qint64 fileBytes = encodeBmp24(testsupport::patternBitmap(700, 600)).size();
    const qint64 pages = (fileBytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    for (const Old old : {Old::None, Old::OneName, Old::TwoNames}) {
        check({700, 600, Limit::FileSize, old, 100, fileBytes, true});
        check({700, 600, Limit::FreeSpace, old, 100, pages, true});
    }
    // Written in place, the save needs room only for what the file grows by;
    // a replacement needs room for all of it.
    check({700, 600, Limit::FreeSpace, Old::TwoNames, 2'000'000, 0, true});
    check({700, 600, Limit::FreeSpace, Old::OneName, 2'000'000, 0, false});
    if (!skipped_.isEmpty())
        GTEST_SKIP() << skipped_.join(QLatin1Char('\n')).toStdString();
}

// A failed sync is a failed save. Before the rename the old file stays; after
// it (the folder's sync), or in place, the new content is there but the
// save is still reported as failed. A new file is not synced at all.
TEST_F(BitmapFileSaveFailures, FailedSyncIsReported)
{
    const Bitmap bitmap = testsupport::patternBitmap(700, 600);
    const QByteArray newBytes = encodeBmp24(bitmap);
    const QByteArray oldBytes = oldFile(100);
    struct Row {
        Old old;
        SaveOpsErrors errors;
        const char *message, *texture;
    };
    const Row rows[] = {
        {Old::None, {EIO, 0, 0}, kSaved, "new"},
        {Old::None, {0, EIO, 0}, kSaved, "new"},
        {Old::OneName, {EIO, 0, 0}, kStreamWriteError, "old"},
        {Old::OneName, {0, EIO, 0}, kStreamWriteError, "new"},
        {Old::TwoNames, {EIO, 0, 0}, kStreamWriteError, "new"},
        {Old::TwoNames, {0, EIO, 0}, kSaved, "new"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << oldName(r.old) << ", failing " << (r.errors.fdatasync ? "fdatasync" : "fsync"));
        const QString folder = path(QStringLiteral("case%1").arg(++cases_));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/texture.bmp");
        if (r.old != Old::None) {
            ASSERT_TRUE(writeFileBytes(target, oldBytes));
        }
        if (r.old == Old::TwoNames) {
            ASSERT_EQ(link(nameBytes(target).constData(), nameBytes(folder + "/other.bmp").constData()), 0);
        }
        const FakeSaveFileOps ops(r.errors);
        const QString message = failureOf([&] { saveBitmapFile(target, bitmap); });
        QString expected = QString::fromUtf8(r.message) + QStringLiteral("; texture.bmp ") + QString::fromUtf8(r.texture);
        if (r.old == Old::TwoNames)
            expected += QStringLiteral("; other.bmp ") + QString::fromUtf8(r.texture);
        expected += QStringLiteral("; folder ")
                    + QString::fromUtf8(r.old == Old::TwoNames ? "other.bmp texture.bmp" : "texture.bmp");
        EXPECT_EQ(outcome(message, folder, r.old, oldBytes, newBytes), expected);
    }
}

// Where no space can be reserved the old content is not written over
// unguarded: the file is replaced by rename after all (its names part), or,
// with no temporary file possible either, not saved.
TEST_F(BitmapFileSaveFailures, WithoutReservationTheOldFileIsNeverWrittenOver)
{
    const Bitmap bitmap = testsupport::patternBitmap(700, 600);
    const QByteArray newBytes = encodeBmp24(bitmap);
    const QByteArray oldBytes = oldFile(100);
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ExeGroup | QFile::ExeOther));
    const FakeSaveFileOps ops({0, 0, EOPNOTSUPP});

    const QString linked = path("linked/texture.bmp");
    ASSERT_TRUE(QDir().mkpath(path("linked")));
    ASSERT_TRUE(writeFileBytes(linked, oldBytes));
    ASSERT_EQ(link(nameBytes(linked).constData(), nameBytes(path("linked/other.bmp")).constData()), 0);
    EXPECT_EQ(failureOf([&] { saveBitmapFile(linked, bitmap); }), kSaved);
    EXPECT_EQ(outcome(kSaved, path("linked"), Old::TwoNames, oldBytes, newBytes),
              QStringLiteral("(no failure); texture.bmp new; other.bmp old; folder other.bmp texture.bmp"));

    const QString closed = path("read-only folder/texture.bmp");
    ASSERT_TRUE(QDir().mkpath(path("read-only folder")));
    ASSERT_TRUE(writeFileBytes(closed, oldBytes));
    ASSERT_EQ(chmod(nameBytes(closed).constData(), 0666), 0);
    ASSERT_EQ(chmod(nameBytes(path("read-only folder")).constData(), 0555), 0);
    const QString result = testsupport::inChild([&]() -> QString {
        if (!testsupport::saveAsOtherUserWhenRoot())
            return testsupport::childSetupFailed("saving as \"nobody\"");
        return failureOf([&] { saveBitmapFile(closed, bitmap); });
    });
    chmod(nameBytes(path("read-only folder")).constData(), 0777);
    if (result.startsWith(testsupport::kChildSetupFailed))
        GTEST_SKIP() << result.toStdString();
    EXPECT_EQ(result, "Cannot create file " + closed);
    EXPECT_EQ(outcome(result, path("read-only folder"), Old::OneName, oldBytes, newBytes),
              result + QStringLiteral("; texture.bmp old; folder texture.bmp"));
}

} // namespace
