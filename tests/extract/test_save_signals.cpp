// Saves that a signal ends, saves that race for one file, and saves to the
// magic links of /proc: no temporary file stays, and the target holds its
// old bytes or the whole new ones.
#include "extract/bmp_writer.h"
#include "extract/ending_signals.h"
#include "extract/fake_save_file_ops.h"
#include "extract/safe_save.h"
#include "support/folder_state.h"
#include "support/forked_child.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

using testsupport::fileBytes;
using testsupport::folderListing;
using testsupport::nameBytes;
using testsupport::writeFileBytes;

enum class Point { BeforeFirstWrite, MidWrite, AfterData, BeforeRename };

const char *pointName(Point point)
{
    switch (point) {
    case Point::BeforeFirstWrite:
        return "before the first write";
    case Point::MidWrite:
        return "mid-write";
    case Point::AfterData:
        return "after the data";
    case Point::BeforeRename:
        return "before the rename";
    }
    return "?";
}

int signalToRaise = 0;

void raiseTheSignal()
{
    ::raise(signalToRaise);
}

// Bytes written in two halves, with the signal raised at one point.
class SignalledContent final : public FileContent {
public:
    SignalledContent(const QByteArray &bytes, Point point) : bytes_(bytes), point_(point) {}
    std::uint64_t size() const override { return std::uint64_t(bytes_.size()); }
    bool writeTo(int fd) const override
    {
        const auto *data = reinterpret_cast<const std::uint8_t *>(bytes_.constData());
        const std::size_t half = std::size_t(bytes_.size()) / 2;
        if (point_ == Point::BeforeFirstWrite)
            raiseTheSignal();
        if (!writeFully(fd, data, half))
            return false;
        if (point_ == Point::MidWrite)
            raiseTheSignal();
        if (!writeFully(fd, data + half, std::size_t(bytes_.size()) - half))
            return false;
        if (point_ == Point::AfterData)
            raiseTheSignal();
        return true;
    }

private:
    QByteArray bytes_;
    Point point_;
};

class SaveSignals : public testing::Test {
protected:
    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    QTemporaryDir dir_;
    const QByteArray oldBytes_ = QByteArray(5000, 'o');
    const QByteArray newBytes_ = QByteArray(300000, 'n');
};

// SIGINT, SIGTERM and SIGHUP at every point of every kind of save, where the
// file system makes nameless files and where it does not: the process ends
// by the signal, the folder holds the names it held before, and the target
// its old bytes, or the new ones where it is written in place (the write
// finishes first).
TEST_F(SaveSignals, EndingSignalsLeaveNoTemporaryFile)
{
    enum class Target { New, Replaced, InPlace };
    struct Kind {
        const char *what;
        Target target;
    };
    const Kind kinds[] = {{"new file", Target::New}, {"replaced file", Target::Replaced}, {"file with two names", Target::InPlace}};
    const Point points[] = {Point::BeforeFirstWrite, Point::MidWrite, Point::AfterData, Point::BeforeRename};
    const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
    int round = 0;
    for (const bool nameless : {true, false}) {
        for (const Kind &kind : kinds) {
            for (const Point point : points) {
                // A new file is not synced: there is no moment before its rename.
                if (kind.target == Target::New && point == Point::BeforeRename)
                    continue;
                const int signal = endingSignals[round % 3];
                const QString target = path(QStringLiteral("t%1.bmp").arg(round++));
                SCOPED_TRACE(testing::Message() << (nameless ? "nameless, " : "named, ") << kind.what << ", "
                                                << pointName(point) << ", signal " << signal);
                if (kind.target != Target::New) {
                    ASSERT_TRUE(writeFileBytes(target, oldBytes_));
                }
                if (kind.target == Target::InPlace) {
                    ASSERT_EQ(::link(nameBytes(target).constData(), nameBytes(target + ".link").constData()), 0);
                }
                const QStringList before = folderListing(dir_.path());
                const int status = testsupport::statusOfChild([&] {
                    removeTemporaryFilesOnEndingSignals();
                    SaveOpsErrors errors;
                    errors.openNameless = nameless ? 0 : EOPNOTSUPP;
                    const FakeSaveFileOps ops(errors);
                    signalToRaise = signal;
                    beforeFakeDataSync = point == Point::BeforeRename ? raiseTheSignal : nullptr;
                    testsupport::failureOf([&] { saveFileContent(target, SignalledContent(newBytes_, point)); });
                });
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
                EXPECT_EQ(folderListing(dir_.path()), before);
                const QByteArray expected = kind.target == Target::New        ? QByteArray("(unreadable)")
                                            : kind.target == Target::InPlace ? newBytes_
                                                                              : oldBytes_;
                EXPECT_EQ(fileBytes(target), expected);
            }
        }
    }
}

// SIGKILL cannot be caught: where the file system makes nameless files,
// nothing of an unfinished save has a name.
TEST_F(SaveSignals, KillLeavesNothingWhereFilesAreNameless)
{
    signalToRaise = SIGKILL;
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing" : "new");
        const QString target = path(existing ? "old.bmp" : "new.bmp");
        if (existing) {
            ASSERT_TRUE(writeFileBytes(target, oldBytes_));
        }
        const QStringList before = folderListing(dir_.path());
        const int status = testsupport::statusOfChild(
            [&] { testsupport::failureOf([&] { saveFileContent(target, SignalledContent(newBytes_, Point::MidWrite)); }); });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_EQ(folderListing(dir_.path()), before);
        EXPECT_EQ(fileBytes(target), existing ? oldBytes_ : QByteArray("(unreadable)"));
    }
}

// Two processes saving onto a file with a second name write it in place one
// after the other: each round ends with one whole texture, and both names
// still lead to it.
TEST_F(SaveSignals, WritersInPlaceNeverMix)
{
    const QString target = path("shared.bmp");
    const QString second = path("second-name.bmp");
    ASSERT_TRUE(writeFileBytes(target, oldBytes_));
    ASSERT_EQ(::link(nameBytes(target).constData(), nameBytes(second).constData()), 0);
    // Over a megabyte each: many writes that would interleave.
    const Bitmap bitmaps[] = {testsupport::patternBitmap(700, 600), testsupport::patternBitmap(600, 700)};
    const QByteArray encoded[] = {encodeBmp24(bitmaps[0]), encodeBmp24(bitmaps[1])};
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int start[2];
        ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
        pid_t writers[2];
        for (int w = 0; w < 2; ++w) {
            writers[w] = ::fork();
            if (writers[w] < 0) {
                // A writer already forked begins, saves and ends on its own.
                ::close(start[0]);
                ::close(start[1]);
                FAIL() << "fork failed";
            }
            if (writers[w] == 0) {
                ::alarm(testsupport::kChildSeconds);
                ::close(start[1]);
                char go;
                const bool started = ::read(start[0], &go, 1) == 0; // both begin when the pipe closes
                _exit(started && testsupport::failureOf([&] { saveBitmapFile(target, bitmaps[w]); }) == "(no failure)" ? 0 : 1);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const pid_t writer : writers) {
            int status = 0;
            while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        const QByteArray result = fileBytes(target);
        EXPECT_TRUE(result == encoded[0] || result == encoded[1]) << "a mix of " << result.size() << " bytes";
        EXPECT_EQ(fileBytes(second), result);
    }
}

// /proc/self/fd/N is opened as the system opens it, not by the text of the
// link: a pipe takes the file as a pipe does, and a file without a name any
// more is written in place.
TEST_F(SaveSignals, MagicLinksAreOpenedAsTheyAre)
{
    const Bitmap bitmap = testsupport::patternBitmap(300, 200); // more than a pipe holds
    const QByteArray encoded = encodeBmp24(bitmap);

    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    QByteArray received;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
    });
    const QString pipeLink = QStringLiteral("/proc/self/fd/%1").arg(pipeEnds[1]);
    EXPECT_EQ(testsupport::failureOf([&] { saveBitmapFile(pipeLink, bitmap); }), "(no failure)");
    ::close(pipeEnds[1]);
    reader.join();
    ::close(pipeEnds[0]);
    EXPECT_EQ(received, encoded);

    const QString gone = path("gone.bmp");
    ASSERT_TRUE(writeFileBytes(gone, oldBytes_));
    const int fd = ::open(nameBytes(gone).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::unlink(nameBytes(gone).constData()), 0);
    const QStringList before = folderListing(dir_.path());
    EXPECT_EQ(testsupport::failureOf([&] { saveBitmapFile(QStringLiteral("/proc/self/fd/%1").arg(fd), bitmap); }),
              "(no failure)");
    QByteArray content(encoded.size() + 1, '\0');
    EXPECT_EQ(::pread(fd, content.data(), std::size_t(content.size()), 0), encoded.size());
    content.chop(1);
    EXPECT_EQ(content, encoded);
    ::close(fd);
    EXPECT_EQ(folderListing(dir_.path()), before);
}

} // namespace
