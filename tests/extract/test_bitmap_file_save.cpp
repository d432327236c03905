#include "extract/bmp_writer.h"

#include "app/core/failure.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>

// Failure messages in test output as text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr const char *kNoTexture = "There is no texture to save";
constexpr const char *kStreamWriteError = "Stream write error";
constexpr const char *kSetupFailed = "child setup failed: ";

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

using testsupport::failureOf;

// Saves in a forked child after `prepare` has run there, so that resource
// limits and a changed identity stay out of the test process. Returns the
// child's Failure message, or "(no failure)".
QString saveInChild(const QString &path, const Bitmap &bitmap, const std::function<bool()> &prepare)
{
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        return QStringLiteral("fork failed");
    if (pid == 0) {
        close(fds[0]);
        QByteArray reply;
        if (!prepare())
            reply = QByteArray(kSetupFailed) + std::strerror(errno);
        else
            reply = failureOf([&] { saveBitmapFile(path, bitmap); }).toUtf8();
        for (qsizetype done = 0; done < reply.size();) {
            const ssize_t n = write(fds[1], reply.constData() + done, size_t(reply.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        _exit(0); // no exit handlers: they would remove the parent's temporary folders
    }
    close(fds[1]);
    QByteArray reply;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        reply.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child ended abnormally, status %1").arg(status);
    return QString::fromUtf8(reply);
}

class BitmapFileSave : public testing::Test {
protected:
    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    // Everything in the folder, hidden files (a left-over temporary) included.
    QStringList entries(const QString &folder = {}) const
    {
        return QDir(folder.isEmpty() ? dir_.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString writeOldFile(const QString &name, const QByteArray &bytes) const
    {
        const QString p = path(name);
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return p;
    }

    QTemporaryDir dir_;
    const QByteArray oldBytes_ = encodeBmp24(testsupport::patternBitmap(3, 3)).append("old");
    // 700 x 600 is 1 260 054 bytes: more than one piece of the save's buffer.
    const Bitmap bitmap_ = testsupport::patternBitmap(700, 600);
};

TEST_F(BitmapFileSave, NewFileHoldsTheEncodedBitmap)
{
    const QString target = path("texture.bmp");
    saveBitmapFile(target, bitmap_);
    EXPECT_EQ(contents(target), encodeBmp24(bitmap_));
    EXPECT_EQ(entries(), QStringList{"texture.bmp"});
}

TEST_F(BitmapFileSave, ExistingFileIsReplacedWhole)
{
    const Bitmap small = testsupport::patternBitmap(5, 3);
    for (const QByteArray &old : {QByteArray(2'000'000, 'x'), QByteArray("tiny")}) {
        SCOPED_TRACE(old.size());
        const QString target = writeOldFile("texture.jpg", old); // the name's extension does not matter
        ASSERT_FALSE(target.isEmpty());
        saveBitmapFile(target, small);
        EXPECT_EQ(contents(target), encodeBmp24(small));
        EXPECT_EQ(entries(), QStringList{"texture.jpg"});
    }

    const QString again = path("again.bmp");
    saveBitmapFile(again, bitmap_);
    const QByteArray first = contents(again);
    saveBitmapFile(again, bitmap_);
    EXPECT_EQ(contents(again), first);
}

TEST_F(BitmapFileSave, EmptyBitmapNeverReplacesAFile)
{
    const QString target = writeOldFile("texture.bmp", oldBytes_);
    for (const Bitmap &empty : {Bitmap(), Bitmap(0, 4), Bitmap(4, 0)}) {
        EXPECT_EQ(failureOf([&] { saveBitmapFile(target, empty); }), kNoTexture);
        EXPECT_EQ(failureOf([&] { saveBitmapFile(path("new.bmp"), empty); }), kNoTexture);
    }
    EXPECT_EQ(contents(target), oldBytes_);
    EXPECT_EQ(entries(), QStringList{"texture.bmp"});
}

TEST_F(BitmapFileSave, NamesThatCannotBeCreated)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.bmp"));
    const QString readOnly = writeOldFile("read-only.bmp", oldBytes_);
    // Read-only even to root, who may write any file.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const QStringList before = entries();
    for (const QString &target : {path("no/such/folder/texture.bmp"), path("folder.bmp"), readOnly}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(failureOf([&] { saveBitmapFile(target, bitmap_); }), "Cannot create file " + target);
        EXPECT_EQ(entries(), before);
    }
    EXPECT_TRUE(QFileInfo(path("folder.bmp")).isDir());
    EXPECT_TRUE(entries(path("folder.bmp")).isEmpty());
    EXPECT_EQ(contents(readOnly), oldBytes_);
}

// A full disk as a file-size limit: writes past it fail with EFBIG once
// SIGXFSZ is ignored.
TEST_F(BitmapFileSave, FullDiskKeepsTheOldFile)
{
    const QByteArray encoded = encodeBmp24(bitmap_);
    const auto withLimit = [](rlim_t limit) {
        return [limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit r{limit, limit};
            return setrlimit(RLIMIT_FSIZE, &r) == 0;
        };
    };

    for (const rlim_t limit : {rlim_t(0), rlim_t(54), rlim_t(1000), rlim_t(1) << 20, (rlim_t(1) << 20) + 1000,
                               rlim_t(encoded.size() - 1)}) {
        SCOPED_TRACE(limit);
        const QString target = writeOldFile("texture.bmp", oldBytes_);
        EXPECT_EQ(saveInChild(target, bitmap_, withLimit(limit)), kStreamWriteError);
        EXPECT_EQ(contents(target), oldBytes_);
        EXPECT_EQ(entries(), QStringList{"texture.bmp"});
    }

    // Room for exactly the file: the limit itself is not what fails.
    const QString target = writeOldFile("texture.bmp", oldBytes_);
    EXPECT_EQ(saveInChild(target, bitmap_, withLimit(rlim_t(encoded.size()))), "(no failure)");
    EXPECT_EQ(contents(target), encoded);
    EXPECT_EQ(entries(), QStringList{"texture.bmp"});
}

// Permissions do not stop root, so as root the save runs as "nobody".
TEST_F(BitmapFileSave, NoRightToWriteKeepsTheOldFile)
{
    const bool root = geteuid() == 0;
    const passwd *nobody = root ? getpwnam("nobody") : nullptr;
    if (root && !nobody)
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to save as";
    const auto asSaver = [root, uid = nobody ? nobody->pw_uid : 0, gid = nobody ? nobody->pw_gid : 0] {
        return !root || (setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0);
    };
    using P = QFile::Permission;
    const QFile::Permissions all = P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::WriteGroup
                                   | P::ExeGroup | P::ReadOther | P::WriteOther | P::ExeOther;
    const QFile::Permissions readAndEnter = P::ReadOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup | P::ReadOther
                                            | P::ExeOther;
    const QFile::Permissions readWrite = P::ReadOwner | P::WriteOwner | P::ReadGroup | P::WriteGroup | P::ReadOther
                                         | P::WriteOther;
    const QFile::Permissions ownerWrites = P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), readAndEnter | P::WriteOwner)); // reachable by the saver
    struct Case {
        const char *what;
        QFile::Permissions folder, file;
    };
    // As the owner (not root) a file only its owner may write is writable.
    const Case cases[] = {
        {"read-only folder, writable file", readAndEnter, readWrite},
        {"open folder, file of another user", all, root ? ownerWrites : QFile::Permissions(P::ReadOwner)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = path(c.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath("texture.bmp");
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write(oldBytes_) == oldBytes_.size());
        }
        ASSERT_TRUE(QFile::setPermissions(target, c.file));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folder));

        const QString result = saveInChild(target, bitmap_, asSaver);
        if (result.startsWith(kSetupFailed)) {
            QFile::setPermissions(folder, all);
            GTEST_SKIP() << "cannot save as \"nobody\": " << result.toStdString();
        }
        EXPECT_EQ(result, "Cannot create file " + target);
        EXPECT_EQ(contents(target), oldBytes_);
        EXPECT_EQ(entries(folder), QStringList{"texture.bmp"});
        ASSERT_TRUE(QFile::setPermissions(folder, all)); // so that the folder can be removed
    }
}

} // namespace
