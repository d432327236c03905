// flatora-extract at the edges of its command line: file names taken as the
// bytes given, and a standard output that cannot be written.
#include "cli/extract_command.h"

#include "extract/bmp_writer.h"
#include "extract/resample_quad.h"
#include "support/spawned_program.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kSpawnSeconds = 120;

struct SpawnRun {
    int code = -1;
    std::string out;
    std::string err;
};

std::string fileBytes(const std::string &path)
{
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class CommandEdgesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = QFile::encodeName(dir_.path()).toStdString() + "/";
        pattern_ = testsupport::patternBitmap(40, 30);
        saveBitmapFile(QFile::decodeName(QByteArray::fromStdString(root_ + "pattern.bmp")), pattern_);
    }

    // QTemporaryDir cannot remove names that Qt cannot decode: unlink them all.
    void TearDown() override
    {
        for (const std::string &name : names())
            ::unlink((root_ + name).c_str());
    }

    // The folder's names as the file system holds them, bytes and all.
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        if (DIR *dir = ::opendir(root_.c_str())) {
            while (const dirent *entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    list.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        std::sort(list.begin(), list.end());
        return list;
    }

    // Writes a file under a name made of any bytes, past Qt's decoding.
    void writeRaw(const std::string &name, const std::string &bytes) const
    {
        const int fd = ::open((root_ + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }

    // Runs the built executable with these argument bytes and no display;
    // its standard output goes to `stdoutPath` (a file of the test's own
    // folder unless given).
    SpawnRun spawn(const std::vector<std::string> &arguments, std::string stdoutPath = std::string()) const
    {
        const bool ownOut = stdoutPath.empty();
        if (ownOut)
            stdoutPath = root_ + ".stdout";
        SpawnRun run;
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0)
            return run;
        testsupport::SpawnedProgram program(testsupport::extractProgram(), arguments, out);
        ::close(out);
        const int status = program.wait(kSpawnSeconds);
        if (status >= 0 && WIFEXITED(status))
            run.code = WEXITSTATUS(status);
        run.out = ownOut ? fileBytes(stdoutPath) : std::string();
        run.err = program.errors();
        if (ownOut)
            ::unlink(stdoutPath.c_str());
        return run;
    }

    QTemporaryDir dir_;
    std::string root_; // the folder's path as bytes, with a final "/"
    Bitmap pattern_;
};

// A name that is not valid UTF-8 cannot be carried through Qt unchanged:
// it is a usage error naming the argument, and nothing is written, whether
// the file exists or not. A name that is valid UTF-8 works as any other.
TEST_F(CommandEdgesTest, FileNamesAreTakenAsTheBytesGiven)
{
    writeRaw("caf\xe9.bmp", fileBytes(root_ + "pattern.bmp")); // Latin-1 e-acute
    const std::string source = root_ + "pattern.bmp";
    const std::vector<std::string> rect{"10", "5", "30", "25"};

    struct Case {
        std::string source, output;
        const char *role;
        std::string shown;
    };
    const Case refused[] = {
        {root_ + "caf\xe9.bmp", root_ + "out.bmp", "SOURCE", "caf\\xe9.bmp"},
        {root_ + "missing\xe9.bmp", root_ + "out.bmp", "SOURCE", "missing\\xe9.bmp"},
        {source, root_ + "out\xe9.bmp", "OUTPUT", "out\\xe9.bmp"},
        {source, root_ + "out\xc3\x28.bmp", "OUTPUT", "out\\xc3(.bmp"}, // a broken two-byte sequence
        {source, root_ + "\xff", "OUTPUT", "\\xff"},
    };
    const std::vector<std::string> before = names();
    for (const Case &c : refused) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args{"--mode", "rect", c.source, c.output};
        args.insert(args.end(), rect.begin(), rect.end());
        const SpawnRun run = spawn(args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(std::string("flatora-extract: ") + c.role + " file name '", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.shown + "' is not valid UTF-8"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: flatora-extract"), std::string::npos) << run.err;
        EXPECT_EQ(names(), before);
    }

    // Valid UTF-8 beyond ASCII, in and out, reaches the file system as given.
    writeRaw("caf\xc3\xa9.bmp", fileBytes(source));
    std::vector<std::string> args{"--mode", "rect", root_ + "caf\xc3\xa9.bmp", root_ + "\xd0\xbf\xd0\xbe\xd0\xbb.bmp"};
    args.insert(args.end(), rect.begin(), rect.end());
    const SpawnRun run = spawn(args);
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    EXPECT_EQ(run.out, "columns 20 rows 19\n");
    const std::vector<std::string> after = names();
    EXPECT_NE(std::find(after.begin(), after.end(), "\xd0\xbf\xd0\xbe\xd0\xbb.bmp"), after.end());
    const Bitmap texture(QImage(QFile::decodeName(QByteArray::fromStdString(root_ + "\xd0\xbf\xd0\xbe\xd0\xbb.bmp")), "BMP"));
    ASSERT_EQ(texture.width(), 20);
    EXPECT_EQ(texture.pixel(0, 0) & 0xffffff, pattern_.pixel(10, 5) & 0xffffff);
}

// The parse itself: names checked by role, before any file is touched; the
// text form of the arguments gives the same command.
TEST(ExtractArgumentBytes, NamesMustSurviveQtUnchanged)
{
    const ExtractCommand latin1 = parseExtractArgumentBytes({"--mode", "rect", "a\xe9.bmp", "b.bmp", "1", "2", "3", "4"});
    ASSERT_EQ(latin1.action, ExtractAction::UsageError);
    EXPECT_EQ(latin1.usageError.toStdString(),
              "SOURCE file name 'a\\xe9.bmp' is not valid UTF-8, the file-name encoding; rename the file or give another name");

    const ExtractCommand utf8 =
        parseExtractArgumentBytes({"--mode", "rect", "a\xc3\xa9.bmp", "\\b.bmp", "1", "2", "3", "4"});
    ASSERT_EQ(utf8.action, ExtractAction::Extract) << utf8.usageError.toStdString();
    EXPECT_EQ(utf8.request.source, QString::fromUtf8("a\xc3\xa9.bmp"));
    EXPECT_EQ(utf8.request.output, QStringLiteral("\\b.bmp"));
    const ExtractCommand text = parseExtractArguments({"--mode", "rect", QString::fromUtf8("a\xc3\xa9.bmp"), "\\b.bmp", "1", "2", "3", "4"});
    EXPECT_EQ(text.request.source, utf8.request.source);
    EXPECT_EQ(text.request.presses, utf8.request.presses);

    // Other arguments that are not text are shown byte for byte.
    const ExtractCommand option = parseExtractArgumentBytes({"--m\xf6" "de", "a.bmp"});
    EXPECT_EQ(option.usageError.toStdString(), "unknown option '--m\\xf6de'");
    const ExtractCommand coordinate = parseExtractArgumentBytes({"--mode", "rect", "a.bmp", "b.bmp", "1", "2", "3\xa0", "4"});
    EXPECT_EQ(coordinate.usageError.toStdString(), "coordinate '3\\xa0' is not a 32-bit integer");
}

// A full standard output is the run's failure, reported on standard error;
// the texture written before it stays written.
TEST_F(CommandEdgesTest, StandardOutputWriteErrorsExitOne)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    const std::string output = root_ + "full.bmp";
    const SpawnRun run = spawn({"--mode", "rect", root_ + "pattern.bmp", output, "10", "5", "30", "25"}, "/dev/full");
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.err, "flatora-extract: write error: No space left on device\n");
    Bitmap expected;
    ResampleQuad({{{10, 5}, {30, 5}, {30, 25}, {10, 25}}}, pattern_, expected);
    const Bitmap texture(QImage(QFile::decodeName(QByteArray::fromStdString(output)), "BMP"));
    ASSERT_EQ(texture.width(), expected.width());
    ASSERT_EQ(texture.height(), expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(texture.pixel(x, y) & 0xffffff, expected.pixel(x, y) & 0xffffff) << x << ", " << y;

    for (const char *option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        const SpawnRun info = spawn({option}, "/dev/full");
        EXPECT_EQ(info.code, kExitFailure);
        EXPECT_EQ(info.err, "flatora-extract: write error: No space left on device\n");
    }

    // In process: a stream that fails is a failure too, after the save.
    std::ostringstream out;
    std::ostringstream err;
    out.setstate(std::ios::badbit);
    const std::string second = root_ + "second.bmp";
    const int code = runExtractCommand(
        QStringList{"--mode", "rect", QFile::decodeName(QByteArray::fromStdString(root_ + "pattern.bmp")),
                    QFile::decodeName(QByteArray::fromStdString(second)), "10", "5", "30", "25"},
        out, err);
    EXPECT_EQ(code, kExitFailure);
    EXPECT_EQ(err.str().rfind("flatora-extract: write error", 0), 0u) << err.str();
    EXPECT_EQ(fileBytes(second), fileBytes(output));
}

} // namespace

namespace {

// A name without an extension is written as a bitmap: a plain name, /dev/null
// as a sink, a pipe; a pipe without a reader fails at once instead of waiting.
TEST_F(CommandEdgesTest, OutputsWithoutAnExtensionTakeABitmap)
{
    const std::string source = root_ + "pattern.bmp";
    const SpawnRun plain = spawn({"--mode", "rect", source, root_ + "plain", "10", "5", "30", "25"});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(fileBytes(root_ + "plain").substr(0, 2), "BM");

    const SpawnRun sink = spawn({"--mode", "rect", source, "/dev/null", "10", "5", "30", "25"});
    EXPECT_EQ(sink.code, 0) << sink.err;
    EXPECT_EQ(sink.out, "columns 20 rows 19\n");

    const std::string fifo = root_ + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const SpawnRun unread = spawn({"--mode", "rect", source, fifo, "10", "5", "30", "25"});
    EXPECT_EQ(unread.code, kExitFailure);
    EXPECT_EQ(unread.err, "Cannot create file " + fifo + ".\n");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe stays a pipe";
}

} // namespace
