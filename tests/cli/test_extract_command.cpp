#include "cli/extract_command.h"

#include "app/core/failure.h"
#include "app/shell/error_box.h"
#include "extract/bmp_writer.h"
#include "extract/resample_quad.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSourceWidth = 160;
constexpr int kSourceHeight = 120;

struct Run {
    int code = -1;
    std::string out;
    std::string err;
};

Run runCommand(const QStringList &arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    Run run;
    run.code = runExtractCommand(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The output decoded by Qt's own BMP reader, so the check does not rest on
// the project's reader.
Bitmap readOutput(const QString &path)
{
    return Bitmap(QImage(path, "BMP"));
}

// Compares sizes and every pixel; reports the first few differences.
::testing::AssertionResult sameBitmap(const Bitmap &actual, const Bitmap &expected)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "size " << actual.width() << " x " << actual.height() << ", expected "
                                             << expected.width() << " x " << expected.height();
    int wrong = 0;
    auto failure = ::testing::AssertionFailure();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if ((actual.pixel(x, y) & 0xffffff) != (expected.pixel(x, y) & 0xffffff) && wrong++ < 5)
                failure << "pixel (" << x << ", " << y << ") is " << std::hex << actual.pixel(x, y) << ", expected "
                        << expected.pixel(x, y) << std::dec << "; ";
    if (wrong)
        return failure << wrong << " pixels differ";
    return ::testing::AssertionSuccess();
}

QStringList coordinates(const std::vector<int> &values)
{
    QStringList list;
    for (int v : values)
        list.append(QString::number(v));
    return list;
}

class ExtractCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        pattern_ = testsupport::patternBitmap(kSourceWidth, kSourceHeight);
        sourcePath_ = path("pattern.bmp");
        saveBitmapFile(sourcePath_, pattern_);
    }

    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    // The folder's entries, to see that a failed run leaves no file behind.
    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir dir_;
    Bitmap pattern_;
    QString sourcePath_;
};

TEST_F(ExtractCommandTest, RectangleCopiesTheSourcePixelsAndReportsTheWindowCounts)
{
    const QString output = path("rect.bmp");
    const Run run = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 70}));
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    EXPECT_EQ(run.out, "columns 100 rows 49\n");
    EXPECT_EQ(run.err, "");

    Bitmap expected(100, 50);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 100; ++c)
            expected.setPixel(c, r, pattern_.pixel(10 + c, 20 + r));
    EXPECT_TRUE(sameBitmap(readOutput(output), expected));
}

// Each mode's presses complete to the corners its capture gives; the file
// must hold what the resampler makes of exactly those corners.
TEST_F(ExtractCommandTest, EachModeCompletesItsCornersLikeTheCapture)
{
    struct Case {
        const char *mode; // nullptr: the default
        std::vector<int> presses;
        Quad corners;
        const char *line;
    };
    const Case cases[] = {
        // The same rectangle through every mode: a missing completion rule
        // would leave a corner at (0, 0) and give another texture or a failure.
        {nullptr, {10, 20, 110, 20, 110, 70, 10, 70}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, "columns 100 rows 49\n"},
        {"parallel", {10, 20, 110, 20, 110, 70}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, "columns 100 rows 49\n"},
        {"vertical", {10, 20, 110, 20, 95, 70}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, "columns 100 rows 49\n"},
        {"rect", {110, 70, 10, 20}, {{{110, 70}, {10, 70}, {10, 20}, {110, 20}}}, nullptr},
        {"parallel", {10, 20, 110, 40, 130, 90}, {{{10, 20}, {110, 40}, {130, 90}, {30, 70}}}, "columns 100 rows 49\n"},
        {"vertical", {10, 10, 100, 30, 95, 90}, {{{10, 10}, {100, 30}, {100, 90}, {10, 70}}}, nullptr},
        {"free", {0, 0, 100, 0, 80, 50, 10, 50}, {{{0, 0}, {100, 0}, {80, 50}, {10, 50}}}, nullptr},
        {"free", {10, 0, 90, 0, 100, 50, 0, 50}, {{{10, 0}, {90, 0}, {100, 50}, {0, 50}}}, nullptr},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index << " mode " << (c.mode ? c.mode : "(default)"));
        const QString output = path(QStringLiteral("mode%1.bmp").arg(index++));
        QStringList args;
        if (c.mode)
            args << QStringLiteral("--mode=%1").arg(QLatin1String(c.mode));
        const Run run = runCommand(args + QStringList{sourcePath_, output} + coordinates(c.presses));

        Bitmap expected;
        ResampleCounts counts;
        try {
            counts = ResampleQuad(c.corners, pattern_, expected);
        } catch (const Failure &failure) {
            // The reversed rectangle: its texture refuses the negative size.
            EXPECT_EQ(run.code, kExitFailure);
            EXPECT_EQ(run.err, ErrorBox::displayText(failure.message()).toStdString() + "\n");
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        ASSERT_EQ(run.code, kExitSuccess) << run.err;
        EXPECT_EQ(run.out, "columns " + std::to_string(counts.columns) + " rows " + std::to_string(counts.rows - 2) + "\n");
        if (c.line)
            EXPECT_EQ(run.out, c.line);
        EXPECT_TRUE(sameBitmap(readOutput(output), expected));
    }
}

TEST_F(ExtractCommandTest, CornersOutsideThePictureGiveBlack)
{
    const QString output = path("outside.bmp");
    const Run run = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({150, 110, 170, 130}));
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    const Bitmap texture = readOutput(output);
    ASSERT_EQ(texture.width(), 20);
    ASSERT_EQ(texture.height(), 20);
    EXPECT_EQ(texture.pixel(0, 0) & 0xffffff, pattern_.pixel(150, 110) & 0xffffff);
    EXPECT_EQ(texture.pixel(19, 19) & 0xffffff, 0u);
}

// Every failure prints what the window's error box would show, exits 1 and
// leaves an existing OUTPUT byte for byte.
TEST_F(ExtractCommandTest, FailuresPrintTheErrorBoxTextAndWriteNothing)
{
    const QString notBitmap = testsupport::writeTempFile("not-a-bitmap.bmp", QByteArray(300, 'x'));
    const QString missing = path("missing.bmp");

    // The resampler's own message for a negative texture size.
    QString negativeSize;
    try {
        Bitmap texture;
        ResampleQuad({{{110, 20}, {10, 20}, {10, 70}, {110, 70}}}, pattern_, texture);
    } catch (const Failure &failure) {
        negativeSize = failure.message();
    }
    ASSERT_FALSE(negativeSize.isEmpty());

    struct Case {
        QStringList args; // after the output
        QString source;
        QString message; // as the error box shows it; empty: any
    };
    const Case cases[] = {
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, path("photo.RLE"), "Unknown picture file extension (.RLE)"},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, path("photo.jpe"), "Unknown picture file extension (.jpe)"},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, path("no_extension"), "Unknown picture file extension (.)"},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, missing, QStringLiteral("Cannot open file %1.").arg(missing)},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, notBitmap, "Bitmap image is not valid."},
        // y4 = y1 with x4 = x1: 0 / 0 in the first column.
        {{"--mode", "rect", "10", "20", "110", "20"}, sourcePath_, "Invalid floating point operation."},
        // A flat parallelogram with x4 != x1.
        {{"--mode", "parallel", "10", "20", "110", "20", "120", "20"}, sourcePath_, "Floating point division by zero."},
        {{"--mode", "rect", "110", "20", "10", "70"}, sourcePath_, ErrorBox::displayText(negativeSize)},
        // x2 = x1: a texture 0 pixels wide, which is not saved.
        {{"--mode", "rect", "10", "20", "10", "70"}, sourcePath_, ""},
    };
    const QByteArray oldBytes = "old output, must survive";
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index << ": " << c.args.join(' ').toStdString());
        const QString output = path(QStringLiteral("kept%1.bmp").arg(index++));
        {
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(oldBytes);
        }
        const QStringList before = entries();

        const Run run = runCommand(QStringList{c.source, output} + c.args);
        EXPECT_EQ(run.code, kExitFailure);
        EXPECT_EQ(run.out, "");
        if (!c.message.isEmpty())
            EXPECT_EQ(run.err, c.message.toStdString() + "\n");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(readBytes(output), oldBytes);
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(ExtractCommandTest, FailedRunCreatesNoOutputFile)
{
    const QString output = path("never.bmp");
    const Run zeroWidth = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 10, 70}));
    EXPECT_EQ(zeroWidth.code, kExitFailure);
    const Run flat = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 20}));
    EXPECT_EQ(flat.code, kExitFailure);
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(entries(), QStringList{"pattern.bmp"});
}

TEST_F(ExtractCommandTest, OutputInAMissingFolderCannotBeCreated)
{
    const QString output = path("no/such/folder/out.bmp");
    const Run run = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 70}));
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.err, QStringLiteral("Cannot create file %1.\n").arg(output).toStdString());
    EXPECT_FALSE(QFile::exists(output));
}

TEST_F(ExtractCommandTest, WrongArgumentsAreUsageErrors)
{
    const QString output = path("usage.bmp");
    const QString src = sourcePath_;
    const std::vector<QStringList> cases = {
        {},
        {src},
        {src, output},
        {"--bogus", src, output, "10", "20", "110", "20", "110", "70", "10", "70"},
        {"-x", src, output, "10", "20", "110", "20", "110", "70", "10", "70"},
        {"--mode", "diagonal", src, output, "10", "20", "110", "70"},
        {"--mode=", src, output, "10", "20", "110", "70"},
        {"--mode"},
        {src, output, "10", "20", "110", "70"},                                  // free takes 4 points
        {"--mode", "rect", src, output, "10", "20", "110", "70", "5"},           // odd count
        {"--mode", "rect", src, output, "10", "20", "110", "70", "5", "6"},      // too many
        {"--mode", "parallel", src, output, "10", "20", "110", "70"},            // too few
        {"--mode", "vertical", src, output, "1", "2", "3", "4", "5", "6", "7", "8"},
        {"--mode", "rect", src, output, "10", "20", "110.5", "70"},
        {"--mode", "rect", src, output, "10", "20", "abc", "70"},
        {"--mode", "rect", src, output, "10", "20", "2147483648", "70"},
        {"--mode", "rect", src, output, "10", "20", "-2147483649", "70"},
        {"--mode", "rect", src, output, "10", "20", "", "70"},
        {"--mode", "rect", src, output, "10", "20", " 110", "70"},
        {"--mode", "rect", src, output, "10", "20", "+110", "70"},
        {"--mode", "rect", src, output, "10", "20", "0x6e", "70"},
        {"--mode", "rect", src, output, "10", "20", "110", "70", "--", "--help"}, // "--help" is a coordinate here
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Run run = runCommand(args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("flatora-extract: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: flatora-extract"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(QFile::exists(output));
}

TEST(ExtractArguments, AcceptedForms)
{
    const ExtractCommand extremes = parseExtractArguments(
        {"--mode", "rect", "a.bmp", "b.bmp", "-2147483648", "2147483647", "0", "-0"});
    ASSERT_EQ(extremes.action, ExtractAction::Extract) << extremes.usageError.toStdString();
    EXPECT_EQ(extremes.request.mode, CaptureMode::RectMode);
    EXPECT_EQ(extremes.request.source, "a.bmp");
    EXPECT_EQ(extremes.request.output, "b.bmp");
    ASSERT_EQ(extremes.request.presses.size(), 2u);
    EXPECT_EQ(extremes.request.presses[0], (CornerPoint{INT32_MIN, INT32_MAX}));
    EXPECT_EQ(extremes.request.presses[1], (CornerPoint{0, 0}));

    // Options may follow the operands; "--" makes the rest operands, also a
    // source whose name starts with "-"; the last --mode counts.
    const ExtractCommand mixed =
        parseExtractArguments({"--mode=free", "--", "-a.bmp", "b.bmp", "1", "2", "3", "4", "5", "6"});
    EXPECT_EQ(mixed.action, ExtractAction::UsageError); // free takes 4 points
    const ExtractCommand late = parseExtractArguments({"a.bmp", "b.bmp", "1", "2", "3", "4", "--mode", "rect"});
    ASSERT_EQ(late.action, ExtractAction::Extract) << late.usageError.toStdString();
    EXPECT_EQ(late.request.mode, CaptureMode::RectMode);
    const ExtractCommand dashed =
        parseExtractArguments({"--mode=free", "--mode=parallel", "--", "-a.bmp", "b.bmp", "1", "2", "3", "4", "5", "6"});
    ASSERT_EQ(dashed.action, ExtractAction::Extract) << dashed.usageError.toStdString();
    EXPECT_EQ(dashed.request.mode, CaptureMode::ParallelQuadMode);
    EXPECT_EQ(dashed.request.source, "-a.bmp");
    EXPECT_EQ(dashed.request.presses[2], (CornerPoint{5, 6}));
}

TEST(ExtractArguments, HelpAndVersion)
{
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"a.bmp", "--help", "x"}}) {
        const Run run = runCommand(args);
        EXPECT_EQ(run.code, kExitSuccess);
        EXPECT_EQ(run.out.rfind("Usage: flatora-extract [--mode free|parallel|rect|vertical] SOURCE OUTPUT.bmp", 0), 0u)
            << run.out;
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    const Run version = runCommand({"--version"});
    EXPECT_EQ(version.code, kExitSuccess);
    EXPECT_EQ(version.out, "flatora-extract 1.0\n");
    EXPECT_EQ(version.err, "");
}

// The real executable, without any display: one line on stdout or one
// message on stderr, and nothing else (no platform chatter).
class ExtractExecutableTest : public ExtractCommandTest {
protected:
    Run runExecutable(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(FLATORA_BINARY_DIR "/src/cli/flatora-extract"), arguments);
        Run run;
        if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
            return run;
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        return run;
    }
};

TEST_F(ExtractExecutableTest, RunsWithoutADisplay)
{
    const QString output = path("exe.bmp");
    const Run ok = runExecutable(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 70}));
    EXPECT_EQ(ok.code, kExitSuccess);
    EXPECT_EQ(ok.out, "columns 100 rows 49\n");
    EXPECT_EQ(ok.err, "");
    Bitmap expected;
    ResampleQuad({{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, pattern_, expected);
    EXPECT_TRUE(sameBitmap(readOutput(output), expected));

    const Run failed = runExecutable(QStringList{"--mode", "rect", sourcePath_, path("flat.bmp")} + coordinates({10, 20, 110, 20}));
    EXPECT_EQ(failed.code, kExitFailure);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Invalid floating point operation.\n");
    EXPECT_FALSE(QFile::exists(path("flat.bmp")));

    // Qt's own options are the tool's arguments, not Qt's.
    const Run platform = runExecutable({"-platform", "xcb", sourcePath_, output, "1", "2"});
    EXPECT_EQ(platform.code, kExitUsage);
    EXPECT_EQ(platform.out, "");

    const Run version = runExecutable({"--version"});
    EXPECT_EQ(version.code, kExitSuccess);
    EXPECT_EQ(version.out, "flatora-extract 1.0\n");
}

} // namespace
