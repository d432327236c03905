// flatora-extract when its run is cut short: a reader of its standard output
// that leaves, an ending signal in the middle of a job list, job lists that
// never end, and the magic names of its own standard output.
#include "extract/bmp_writer.h"
#include "support/folder_state.h"
#include "support/spawned_program.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::extractProgram;
using testsupport::fileBytes;
using testsupport::folderListing;
using testsupport::SpawnedProgram;

constexpr double kRunSeconds = 120;

class InterruptedRuns : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        saveBitmapFile(path("pattern.bmp"), testsupport::patternBitmap(400, 300));
        devNull_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(devNull_, 0);
    }
    void TearDown() override { ::close(devNull_); }

    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }
    std::string bytesPath(const QString &name) const { return QFile::encodeName(path(name)).toStdString(); }

    // The texture a single run writes for `corners`.
    QByteArray texture(const std::vector<std::string> &corners)
    {
        std::vector<std::string> arguments{"--mode", "rect", bytesPath("pattern.bmp"), bytesPath("reference.bmp")};
        arguments.insert(arguments.end(), corners.begin(), corners.end());
        SpawnedProgram run(extractProgram(), arguments, devNull_);
        const int status = run.wait(kRunSeconds);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.errors();
        const QByteArray bytes = fileBytes(path("reference.bmp"));
        QFile::remove(path("reference.bmp"));
        return bytes;
    }

    // A pipe whose reader has gone.
    int closedPipe()
    {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        return ends[1];
    }

    QTemporaryDir dir_;
    int devNull_ = -1;
};

// A reader that leaves is a write error: exit 1 with the message, not the
// end of the process by SIGPIPE. In a job list no new job starts after it,
// and what was saved is whole.
TEST_F(InterruptedRuns, ClosedStandardOutputIsAWriteError)
{
    const QByteArray expected = texture({"0", "0", "50", "50"});
    ASSERT_FALSE(expected.isEmpty());
    {
        const int out = closedPipe();
        SpawnedProgram run(extractProgram(), {"--mode", "rect", bytesPath("pattern.bmp"), bytesPath("single.bmp"), "0", "0", "50", "50"}, out);
        ::close(out);
        const int status = run.wait(kRunSeconds);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        EXPECT_EQ(run.errors(), "flatora-extract: write error: Broken pipe\n");
        EXPECT_EQ(fileBytes(path("single.bmp")), expected);
    }

    constexpr int kJobs = 300;
    QByteArray list;
    for (int i = 0; i < kJobs; ++i)
        list += "rect " + QFile::encodeName(path("pattern.bmp")) + ' ' + QFile::encodeName(path(QStringLiteral("o%1.bmp").arg(i))) + " 0 0 50 50\n";
    ASSERT_TRUE(testsupport::writeFileBytes(path("jobs.txt"), list));
    const int out = closedPipe();
    SpawnedProgram run(extractProgram(), {"--jobs", bytesPath("jobs.txt")}, out);
    ::close(out);
    const int status = run.wait(kRunSeconds);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(run.errors(), "flatora-extract: write error: Broken pipe\n");
    int saved = 0;
    for (const QString &name : folderListing(dir_.path())) {
        if (!name.startsWith(QLatin1Char('o')))
            continue;
        ++saved;
        EXPECT_EQ(fileBytes(path(name)), expected) << name.toStdString();
    }
    EXPECT_GE(saved, 1);
    EXPECT_LT(saved, kJobs);
    const QStringList hidden = folderListing(dir_.path()).filter(QRegularExpression(QStringLiteral("^\\.")));
    EXPECT_EQ(hidden, QStringList());
}

// The program's standard output by its magic names: a pipe behind them is
// written as a pipe, and the summary line follows the texture.
TEST_F(InterruptedRuns, StandardOutputByItsNames)
{
    const QByteArray expected = texture({"0", "0", "30", "20"}) + "columns 30 rows 19\n";
    for (const char *name : {"/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        SpawnedProgram run(extractProgram(), {"--mode", "rect", bytesPath("pattern.bmp"), name, "0", "0", "30", "20"}, ends[1]);
        ::close(ends[1]);
        QByteArray received;
        char buffer[65536];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
        ::close(ends[0]);
        const int status = run.wait(kRunSeconds);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.errors();
        EXPECT_EQ(received, expected);
    }
}

// SIGINT, SIGTERM or SIGHUP while a job list saves over existing files, some
// of them with a second name (written in place): the process ends by the
// signal, no temporary file stays, and every file holds its old bytes or the
// whole new texture.
TEST_F(InterruptedRuns, EndingSignalMidListLeavesOldOrNew)
{
    const std::vector<std::string> corners{"0", "0", "2000", "2000"}; // 12 MB a texture
    const QByteArray fresh = texture(corners);
    ASSERT_FALSE(fresh.isEmpty());
    const QByteArray old(1000, 'o');
    constexpr int kJobs = 12;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QByteArray list;
        std::vector<QString> outputs;
        std::vector<struct stat> before(kJobs);
        for (int i = 0; i < kJobs; ++i) {
            const QString output = path(QStringLiteral("s%1-%2.bmp").arg(signal).arg(i));
            ASSERT_TRUE(testsupport::writeFileBytes(output, old));
            if (i % 3 == 0) {
                ASSERT_EQ(::link(QFile::encodeName(output).constData(), QFile::encodeName(output + ".link").constData()), 0);
            }
            ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &before[i]), 0);
            outputs.push_back(output);
            list += "rect " + QFile::encodeName(path("pattern.bmp")) + ' ' + QFile::encodeName(output) + ' '
                    + QByteArray::fromStdString(corners[0] + ' ' + corners[1] + ' ' + corners[2] + ' ' + corners[3]) + '\n';
        }
        ASSERT_TRUE(testsupport::writeFileBytes(path("jobs.txt"), list));
        const QStringList names = folderListing(dir_.path());

        // A few jobs at once, so that most are still to come when the first saves.
        SpawnedProgram run(extractProgram(), {"--jobs", bytesPath("jobs.txt"), "--memory", "40M"}, devNull_);
        ASSERT_TRUE(run.started());
        const auto saving = [&] {
            for (int i = 0; i < kJobs; ++i) {
                struct stat now;
                if (::stat(QFile::encodeName(outputs[i]).constData(), &now) == 0
                    && (now.st_ino != before[i].st_ino || now.st_size != before[i].st_size))
                    return true;
            }
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!saving() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(::kill(run.pid(), signal), 0);
        const int status = run.wait(kRunSeconds);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status << ' ' << run.errors();

        EXPECT_EQ(folderListing(dir_.path()), names);
        for (int i = 0; i < kJobs; ++i) {
            const QByteArray bytes = fileBytes(outputs[i]);
            EXPECT_TRUE(bytes == old || bytes == fresh) << outputs[i].toStdString() << ": " << bytes.size() << " bytes";
            if (i % 3 == 0) {
                EXPECT_EQ(fileBytes(outputs[i] + ".link"), bytes);
            }
        }
    }
}

// A job list read as it comes: /dev/zero is refused at its first byte, a
// line of 50 MB at its limit, and an endless stream of comments runs in
// constant memory until its input ends.
TEST_F(InterruptedRuns, EndlessListsAreReadInConstantMemory)
{
    struct Case {
        const char *what;
        QByteArray repeated; // sent over and over for `seconds`, or once when 0
        double seconds;
        int code;
        std::string errors; // its start
    };
    // Each case may grow the peak memory by less than this past what the
    // endless comments take after their first half second.
    constexpr long kGrowthKilobytes = 16 * 1024;
    const Case cases[] = {
        {"endless comments", QByteArray("# c\n\n").repeated(4096), 2, 0, ""},
        {"a line of 50 MB", "rect " + QByteArray(50 << 20, 'x'), 0, 2,
         "flatora-extract: -:1: the line is longer than 65536 bytes; it starts 'rect xxx"},
        {"a short list", "# one comment\n", 0, 0, ""},
    };
    long settled = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        SpawnedProgram run(extractProgram(), {"--jobs", "-"}, devNull_, ends[0]);
        ::close(ends[0]);
        const auto begin = std::chrono::steady_clock::now();
        const auto until = begin + std::chrono::duration<double>(c.seconds);
        do {
            // The program may stop reading: MSG_NOSIGNAL, and no more sends.
            if (::send(ends[1], c.repeated.constData(), std::size_t(c.repeated.size()), MSG_NOSIGNAL) < 0)
                break;
            if (settled == 0 && std::chrono::steady_clock::now() > begin + std::chrono::milliseconds(500))
                settled = run.peakKilobytes();
        } while (std::chrono::steady_clock::now() < until);
        const long peakWhileSent = run.peakKilobytes();
        ::close(ends[1]);
        const int status = run.wait(kRunSeconds);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << "status " << status << ' ' << run.errors();
        EXPECT_EQ(run.errors().substr(0, c.errors.size()), c.errors);
        EXPECT_LT(run.errors().size(), 300u);
        ASSERT_GT(settled, 0);
        EXPECT_LT(std::max(peakWhileSent, run.peakSeenKilobytes()), settled + kGrowthKilobytes);
    }

    SpawnedProgram zero(extractProgram(), {"--jobs", "/dev/zero"}, devNull_);
    const int status = zero.wait(kRunSeconds);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_EQ(zero.errors(), "flatora-extract: /dev/zero:1: a NUL byte in column 1\n");
}

} // namespace
