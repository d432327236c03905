#include "extract/bmp_writer.h"

#include "extract/fake_save_file_ops.h"
#include "support/folder_state.h"
#include "support/forked_child.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <ostream>
#include <system_error>
#include <thread>

// Failure messages in test output as text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr const char *kNoTexture = "There is no texture to save";
constexpr const char *kStreamWriteError = "Stream write error";
constexpr const char *kSaved = "(no failure)";

using testsupport::failureOf;
using testsupport::fileBytes;
using testsupport::folderListing;
using testsupport::nameBytes;
using testsupport::writeFileBytes;

bool isRoot()
{
    return geteuid() == 0;
}

// Saves in a forked child after `prepare` has run there; returns the child's
// Failure message, kSaved, or why the child could not be set up.
QString saveInChild(const QString &path, const Bitmap &bitmap, const std::function<bool()> &prepare)
{
    return testsupport::inChild([&] {
        if (!prepare())
            return testsupport::childSetupFailed("prepare");
        return failureOf([&] { saveBitmapFile(path, bitmap); });
    });
}

// What makes a file the same file to its users, the inode aside.
QString identityText(const QString &path)
{
    struct stat st;
    if (stat(nameBytes(path).constData(), &st) != 0)
        return QStringLiteral("(no file)");
    QString text = QStringLiteral("owner %1 group %2 mode %3 links %4")
                       .arg(st.st_uid)
                       .arg(st.st_gid)
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_nlink);
    char names[4096];
    const ssize_t n = listxattr(nameBytes(path).constData(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[1024];
        const ssize_t size = getxattr(nameBytes(path).constData(), names + at, value, sizeof value);
        text += QStringLiteral(" %1=%2").arg(QString::fromUtf8(names + at),
                                             QString::fromLatin1(QByteArray(value, size < 0 ? 0 : size).toHex()));
    }
    return text;
}

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return stat(nameBytes(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class BitmapFileSave : public testing::Test {
protected:
    void SetUp() override
    {
        // Reachable by "nobody", whom some cases save as.
        ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                           | QFile::ExeGroup | QFile::ExeOther));
    }
    // Folders a case made read-only must be writable again to be removed.
    void TearDown() override
    {
        for (const QString &entry : folderListing(dir_.path())) {
            const QString p = path(entry);
            if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
                chmod(nameBytes(p).constData(), 0777);
        }
    }

    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }
    QStringList listing() const { return folderListing(dir_.path()); }

    // A memory device (1, minor) by its name: as root a copy in the test
    // folder, since a faulty save could replace the real one.
    QString device(const char *name, unsigned minor) const
    {
        if (!isRoot())
            return QStringLiteral("/dev/") + QString::fromUtf8(name);
        const QString copy = path(QString::fromUtf8(name));
        return mknod(nameBytes(copy).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0 ? copy : QString();
    }

    QString writeOldFile(const QString &name) const
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        return writeFileBytes(p, oldBytes_) ? p : QString();
    }

    QTemporaryDir dir_;
    const QByteArray oldBytes_ = encodeBmp24(testsupport::patternBitmap(3, 3)).append("old");
    // 700 x 600 is 1 260 054 bytes: more than one piece of the save's buffer.
    const Bitmap bitmap_ = testsupport::patternBitmap(700, 600);
    const QByteArray newBytes_ = encodeBmp24(bitmap_);
};

TEST_F(BitmapFileSave, NewFileHoldsTheEncodedBitmap)
{
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
    ASSERT_EQ(symlink("real/linked.bmp", nameBytes(path("link.bmp")).constData()), 0);
    struct Case {
        const char *name, *file; // saved to, written
    };
    // The longest names a folder takes: the temporary file's name must fit too.
    const QByteArray longest = QByteArray(NAME_MAX - 4, 'x') + ".bmp";
    const QByteArray longestUtf8 = QString(125, QChar(0xe9)).toUtf8() + ".bmp"; // 254 bytes
    ASSERT_LE(longestUtf8.size(), NAME_MAX);
    const Case cases[] = {{"texture.bmp", "texture.bmp"},
                          {"link.bmp", "real/linked.bmp"},
                          {longest.constData(), longest.constData()},
                          {longestUtf8.constData(), longestUtf8.constData()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList expected = listing() << c.file;
        expected.sort();
        saveBitmapFile(path(c.name), bitmap_);
        EXPECT_EQ(fileBytes(path(c.file)), newBytes_);
        EXPECT_EQ(QFileInfo(path(c.file)).isSymLink(), false);
        EXPECT_EQ(listing(), expected); // the link stays, nothing else is left
        // As a plain creation would make it.
        struct stat st;
        ASSERT_EQ(stat(nameBytes(path(c.file)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(BitmapFileSave, ExistingFileIsReplacedWhole)
{
    const Bitmap small = testsupport::patternBitmap(5, 3);
    for (const QByteArray &old : {QByteArray(2'000'000, 'x'), QByteArray("tiny")}) {
        SCOPED_TRACE(old.size());
        const QString target = path("texture.jpg"); // the name's extension does not matter
        ASSERT_TRUE(writeFileBytes(target, old));
        saveBitmapFile(target, small);
        EXPECT_EQ(fileBytes(target), encodeBmp24(small));
        EXPECT_EQ(listing(), QStringList{"texture.jpg"});
    }

    const QString again = path("again.bmp");
    saveBitmapFile(again, bitmap_);
    const QByteArray first = fileBytes(again);
    saveBitmapFile(again, bitmap_);
    EXPECT_EQ(fileBytes(again), first);
}

TEST_F(BitmapFileSave, EmptyBitmapNeverReplacesAFile)
{
    const QString target = writeOldFile("texture.bmp");
    for (const Bitmap &empty : {Bitmap(), Bitmap(0, 4), Bitmap(4, 0)}) {
        EXPECT_EQ(failureOf([&] { saveBitmapFile(target, empty); }), kNoTexture);
        EXPECT_EQ(failureOf([&] { saveBitmapFile(path("new.bmp"), empty); }), kNoTexture);
    }
    EXPECT_EQ(fileBytes(target), oldBytes_);
    EXPECT_EQ(listing(), QStringList{"texture.bmp"});
}

TEST_F(BitmapFileSave, NamesThatCannotBeCreated)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.bmp"));
    const QString readOnly = writeOldFile("read-only.bmp");
    // Read-only even to root, who may write any file.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(symlink("loop.bmp", nameBytes(path("loop.bmp")).constData()), 0);
    ASSERT_EQ(mkfifo(nameBytes(path("no-reader.bmp")).constData(), 0666), 0);

    const QStringList before = listing();
    // A pipe without a reader fails at once; a child, so that a save that
    // waited for one would fail the test instead of freezing it.
    for (const QString &target : {path("no/such/folder/texture.bmp"), path("folder.bmp"), path("texture.bmp/"),
                                  readOnly, path("loop.bmp"), path("no-reader.bmp"), QString()}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(saveInChild(target, bitmap_, [] { return true; }), "Cannot create file " + target);
        EXPECT_EQ(listing(), before);
    }
    EXPECT_TRUE(QFileInfo(path("folder.bmp")).isDir());
    EXPECT_EQ(fileBytes(readOnly), oldBytes_);
    struct stat st;
    EXPECT_TRUE(lstat(nameBytes(path("no-reader.bmp")).constData(), &st) == 0 && S_ISFIFO(st.st_mode));

    // The message names the file as it was given, a relative name too.
    const QString relative = QStringLiteral("no/such/texture.bmp");
    EXPECT_EQ(saveInChild(relative, bitmap_, [this] { return chdir(nameBytes(dir_.path()).constData()) == 0; }),
              "Cannot create file " + relative);
}

// A file no one but its owner may write.
TEST_F(BitmapFileSave, NoRightToWriteKeepsTheOldFile)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir("open"));
    ASSERT_EQ(chmod(nameBytes(path("open")).constData(), 0777), 0);
    const QString target = writeOldFile("open/texture.bmp");
    // As its owner (not root) a file only its owner may write is writable.
    ASSERT_EQ(chmod(nameBytes(target).constData(), isRoot() ? 0644 : 0444), 0);
    const QStringList before = listing();

    const QString result = saveInChild(target, bitmap_, testsupport::saveAsOtherUserWhenRoot);
    if (result.startsWith(testsupport::kChildSetupFailed))
        GTEST_SKIP() << result.toStdString();
    EXPECT_EQ(result, "Cannot create file " + target);
    EXPECT_EQ(fileBytes(target), oldBytes_);
    EXPECT_EQ(listing(), before);
}

// Where no thread can be started, the save encodes on its own thread.
TEST_F(BitmapFileSave, SavesWithoutASecondThread)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir("open"));
    ASSERT_EQ(chmod(nameBytes(path("open")).constData(), 0777), 0);
    const QString target = path("open/texture.bmp");
    const QString result = saveInChild(target, bitmap_, [] {
        const rlimit none{0, 0};
        if (!testsupport::saveAsOtherUserWhenRoot() || setrlimit(RLIMIT_NPROC, &none) != 0)
            return false;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error &) {
            return true;
        }
        errno = EAGAIN; // the limit did not hold: nothing to test
        return false;
    });
    if (result.startsWith(testsupport::kChildSetupFailed))
        GTEST_SKIP() << result.toStdString();
    EXPECT_EQ(result, kSaved);
    EXPECT_EQ(fileBytes(target), newBytes_);
}

// The file saved to stays the same file to its users: owner, group, mode,
// attributes, every name it has; a link stays a link.
struct IdentityCase {
    const char *what;
    std::function<bool(const QString &folder)> prepare; // makes the case's files in `folder`
    const char *savedName;                              // in the folder
    const char *file;                                   // the file that gets the picture
    const char *secondName;                             // another name of that file, or nullptr
    bool inPlace;                                       // the file is written, not replaced
    bool asOtherUser;                                   // saved by "nobody" when running as root
};

class BitmapFileSaveIdentity : public BitmapFileSave {
protected:
    void check(const IdentityCase &c)
    {
        SCOPED_TRACE(c.what);
        const QString folder = path(QString::fromUtf8(c.what));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(c.prepare(folder));
        const QString file = QDir(folder).filePath(QString::fromUtf8(c.file));
        const QString identity = identityText(file);
        const ino_t inode = inodeOf(file);
        const QStringList before = listing();

        const QString saved = QDir(folder).filePath(QString::fromUtf8(c.savedName));
        const QString result = saveInChild(saved, bitmap_, [&c] {
            return !c.asOtherUser || testsupport::saveAsOtherUserWhenRoot();
        });
        if (result.startsWith(testsupport::kChildSetupFailed)) {
            skipped_ << result;
            return;
        }
        EXPECT_EQ(result, kSaved);
        EXPECT_EQ(fileBytes(file), newBytes_);
        if (c.secondName) {
            EXPECT_EQ(fileBytes(QDir(folder).filePath(QString::fromUtf8(c.secondName))), newBytes_);
        }
        EXPECT_EQ(identityText(file), identity);
        EXPECT_EQ(inodeOf(file) == inode, c.inPlace);
        EXPECT_EQ(listing(), before);
    }

    QStringList skipped_;
};

bool writeOld(const QString &file, const QByteArray &bytes, mode_t mode)
{
    return writeFileBytes(file, bytes) && chmod(nameBytes(file).constData(), mode) == 0;
}

TEST_F(BitmapFileSaveIdentity, KeptOnEveryPath)
{
    const QByteArray old = oldBytes_;
    const IdentityCase cases[] = {
        {"existing file", [old](const QString &f) { return writeOld(f + "/texture.bmp", old, 0640); },
         "texture.bmp", "texture.bmp", nullptr, false, false},
        // No temporary file can be made beside it.
        {"read-only folder, writable file",
         [old](const QString &f) {
             return writeOld(f + "/texture.bmp", old, 0666) && chmod(nameBytes(f).constData(), 0555) == 0;
         },
         "texture.bmp", "texture.bmp", nullptr, true, true},
        {"two hard links",
         [old](const QString &f) {
             return writeOld(f + "/texture.bmp", old, 0644)
                    && link(nameBytes(f + "/texture.bmp").constData(), nameBytes(f + "/other.bmp").constData()) == 0;
         },
         "texture.bmp", "texture.bmp", "other.bmp", true, false},
        {"relative link into another folder",
         [old](const QString &f) {
             return QDir(f).mkdir("real") && writeOld(f + "/real/texture.bmp", old, 0600)
                    && symlink("real/texture.bmp", nameBytes(f + "/link.bmp").constData()) == 0;
         },
         "link.bmp", "real/texture.bmp", nullptr, false, false},
        {"absolute link to a link",
         [old](const QString &f) {
             return writeOld(f + "/texture.bmp", old, 0644)
                    && symlink("texture.bmp", nameBytes(f + "/link.bmp").constData()) == 0
                    && symlink(nameBytes(f + "/link.bmp").constData(), nameBytes(f + "/chain.bmp").constData()) == 0;
         },
         "chain.bmp", "texture.bmp", nullptr, false, false},
    };
    for (const IdentityCase &c : cases)
        check(c);
    if (!skipped_.isEmpty())
        GTEST_SKIP() << skipped_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BitmapFileSaveIdentity, AnotherUsersFileKeepsItsOwner)
{
    const passwd *nobody = getpwnam("nobody");
    if (!isRoot() || !nobody)
        GTEST_SKIP() << "needs root and the user \"nobody\" to make a file of another user";
    const QByteArray old = oldBytes_;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const IdentityCase cases[] = {
        // Root can give the new file the old owner: replaced by rename.
        {"saved by root",
         [old, uid, gid](const QString &f) {
             return writeOld(f + "/texture.bmp", old, 0604) && chown(nameBytes(f + "/texture.bmp").constData(), uid, gid) == 0;
         },
         "texture.bmp", "texture.bmp", nullptr, false, false},
        // A user cannot: written in place.
        {"writable to all, saved by a user",
         [old](const QString &f) {
             return chmod(nameBytes(f).constData(), 0777) == 0 && writeOld(f + "/texture.bmp", old, 0666);
         },
         "texture.bmp", "texture.bmp", nullptr, true, true},
    };
    for (const IdentityCase &c : cases)
        check(c);
    if (!skipped_.isEmpty())
        GTEST_SKIP() << skipped_.join(QLatin1Char('\n')).toStdString();
}

// system.posix_acl_access: version 2, then (tag, permissions, id) entries
// sorted by tag: owner rw, user `uid` r, group r, mask r, others r.
QByteArray aclWithUser(std::uint32_t uid)
{
    QByteArray acl;
    const auto u16 = [&acl](std::uint16_t v) { acl.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](std::uint32_t v) { u16(std::uint16_t(v)), u16(std::uint16_t(v >> 16)); };
    constexpr std::uint32_t kNoId = 0xffffffff;
    u32(2);
    const struct {
        std::uint16_t tag, perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, kNoId}, {0x02, 4, uid}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 4, kNoId}};
    for (const auto &e : entries) {
        u16(e.tag);
        u16(e.perm);
        u32(e.id);
    }
    return acl;
}

bool setAttribute(const QString &file, const char *name, const QByteArray &value)
{
    return setxattr(nameBytes(file).constData(), name, value.constData(), std::size_t(value.size()), 0) == 0;
}

TEST_F(BitmapFileSaveIdentity, ExtendedAttributesAndAclAreKept)
{
    const QString probe = writeOldFile("probe.bmp");
    for (const char *name : {"user.flatora", "system.posix_acl_access"}) {
        if (!setAttribute(probe, name, std::strcmp(name, "user.flatora") == 0 ? QByteArray("x") : aclWithUser(4321)))
            GTEST_SKIP() << "the test folder's file system does not keep " << name << ": " << std::strerror(errno);
    }
    ASSERT_TRUE(QFile::remove(probe));
    const QByteArray old = oldBytes_;
    const IdentityCase cases[] = {
        {"attribute and ACL",
         [old](const QString &f) {
             const QString file = f + "/texture.bmp";
             return writeOld(file, old, 0644) && setAttribute(file, "user.flatora", "kept")
                    && setAttribute(file, "system.posix_acl_access", aclWithUser(4321));
         },
         "texture.bmp", "texture.bmp", nullptr, false, false},
        // The folder's default ACL would give the new file one the old lacks.
        {"folder with a default ACL",
         [old](const QString &f) {
             return writeOld(f + "/texture.bmp", old, 0644)
                    && setAttribute(f, "system.posix_acl_default", aclWithUser(4321));
         },
         "texture.bmp", "texture.bmp", nullptr, false, false},
    };
    for (const IdentityCase &c : cases)
        check(c);
}

// A pipe or a device is written into, never replaced.
TEST_F(BitmapFileSave, SpecialTargetsAreWrittenInto)
{
    const QString null = device("null", 3);
    const QString full = device("full", 7);
    ASSERT_FALSE(null.isEmpty() || full.isEmpty());
    ASSERT_EQ(symlink(nameBytes(null).constData(), nameBytes(path("to-null.bmp")).constData()), 0);
    const QString fifo = path("pipe.bmp");
    ASSERT_EQ(mkfifo(nameBytes(fifo).constData(), 0666), 0);

    struct Case {
        const char *what;
        QString target;
        qsizetype readerTakes; // bytes the pipe's reader reads before it leaves; -1: not a pipe
        const char *message;
    };
    const Case cases[] = {
        {"null device", null, -1, kSaved},
        {"link to the null device", path("to-null.bmp"), -1, kSaved},
        {"full device", full, -1, kStreamWriteError},
        {"pipe with a reader", fifo, newBytes_.size(), kSaved},
        // The reader's leaving must not end the process.
        {"pipe whose reader leaves", fifo, 10, kStreamWriteError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = listing();
        struct stat st;
        ASSERT_EQ(stat(nameBytes(c.target).constData(), &st), 0);
        QByteArray received;
        std::thread reader;
        if (c.readerTakes >= 0) {
            const int fd = open(nameBytes(c.target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            reader = std::thread([fd, &received, take = c.readerTakes] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                char buffer[65536];
                while (received.size() < take && std::chrono::steady_clock::now() < deadline) {
                    const ssize_t n = read(fd, buffer, std::size_t(std::min<qsizetype>(take - received.size(), sizeof buffer)));
                    if (n > 0)
                        received.append(buffer, n);
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                close(fd);
            });
        }
        EXPECT_EQ(failureOf([&] { saveBitmapFile(c.target, bitmap_); }), c.message);
        if (reader.joinable()) {
            reader.join();
            EXPECT_EQ(received, newBytes_.left(c.readerTakes));
        }
        struct stat after;
        ASSERT_EQ(stat(nameBytes(c.target).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, st.st_ino);
        EXPECT_EQ(after.st_mode, st.st_mode);
        EXPECT_EQ(after.st_rdev, st.st_rdev);
        EXPECT_EQ(listing(), before);
    }
}

// Waiting for the disk only when an old file is at stake; counted through
// the save's file operations.
TEST_F(BitmapFileSave, SyncsOnlyWhatItReplaces)
{
    const QString linked = writeOldFile("linked.bmp");
    ASSERT_EQ(link(nameBytes(linked).constData(), nameBytes(path("second.bmp")).constData()), 0);
    const QString existing = writeOldFile("existing.bmp");
    const QString null = device("null", 3);
    ASSERT_FALSE(null.isEmpty());
    struct Case {
        const char *what;
        QString target;
        SaveOpsCalls calls; // fdatasync, fsync (the folder), fallocate
    };
    const Case cases[] = {
        {"new file", path("new.bmp"), {0, 0, 0}},
        {"existing file, replaced", existing, {1, 1, 0}},
        {"file with two names, written in place", linked, {1, 0, 1}},
        {"device", null, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FakeSaveFileOps ops;
        saveBitmapFile(c.target, bitmap_);
        EXPECT_EQ(FakeSaveFileOps::calls().fdatasync, c.calls.fdatasync);
        EXPECT_EQ(FakeSaveFileOps::calls().fsync, c.calls.fsync);
        EXPECT_EQ(FakeSaveFileOps::calls().fallocate, c.calls.fallocate);
        if (c.target != null) {
            EXPECT_EQ(fileBytes(c.target), newBytes_);
        }
    }
}

} // namespace
