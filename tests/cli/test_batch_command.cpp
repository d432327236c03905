#include "cli/extract_command.h"

#include "extract/bmp_writer.h"
#include "extract/png_writer.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Outcome = testsupport::ProgramRun;

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The pixels ImageMagick decodes from a file, as packed RGB bytes.
QByteArray rgbPixels(const QString &path)
{
    QByteArray out;
    EXPECT_EQ(testsupport::runProgram(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"),
                                                                   QStringLiteral("rgb:-")}, &out), 0) << path.toStdString();
    return out;
}

// Jobs in a folder of their own: the list names its files relative to it,
// and the runs happen there.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        saveBitmapFile(path("pattern.bmp"), testsupport::patternBitmap(160, 120));
        writeBytes(path("photo.jpg"), testsupport::cjpeg(testsupport::patternBitmap(200, 150).image(), {}));
        writeBytes(path("broken.bmp"), QByteArray(300, 'x'));
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    Outcome run(const QStringList &arguments)
    {
        std::ostringstream out, err;
        Outcome r;
        r.code = runExtractCommand(arguments, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    QString list(const QByteArray &text, const QString &name = QStringLiteral("jobs.txt"))
    {
        writeBytes(path(name), text);
        return name;
    }

    QTemporaryDir dir_;
    QString previous_;
};

const QByteArray kMixedList = "# good, failing and good again\n"
                              "rect pattern.bmp rect.bmp 10 20 110 70\n"
                              "rect missing.bmp gone.bmp 10 20 110 70\n"
                              "free photo.jpg 'four point.png' 0 0 100 0 80 50 10 50\n"
                              "rect broken.bmp broken-out.bmp 1 1 5 5\n"
                              "\n"
                              "rect pattern.bmp flat.bmp 10 20 110 20\n"
                              "parallel photo.jpg par.bmp 10 20 110 40 130 90\n";

TEST_F(BatchTest, MixedResultsPrintOneLineEachAndExitOne)
{
    const Outcome text = run({"--jobs", list(kMixedList), "--ordered"});
    EXPECT_EQ(text.code, kExitFailure);
    EXPECT_EQ(text.out, "rect.bmp columns 100 rows 49\n"
                        "four point.png columns 70 rows 49\n"
                        "par.bmp columns 100 rows 49\n");
    EXPECT_EQ(text.err, "jobs.txt:3: Cannot open file missing.bmp.\n"
                        "jobs.txt:5: Bitmap image is not valid.\n"
                        "jobs.txt:7: Invalid floating point operation.\n");

    // Each job wrote exactly what the single run writes.
    for (const auto &[line, output] : {std::pair{"rect pattern.bmp", "rect.bmp"}, std::pair{"free photo.jpg", "four point.png"},
                                       std::pair{"parallel photo.jpg", "par.bmp"}}) {
        SCOPED_TRACE(output);
        const QString single = QStringLiteral("single-") + QString::fromUtf8(output);
        QStringList args = QString::fromUtf8(line).split(' ');
        args.insert(0, "--mode");
        const QStringList points = line == std::string("rect pattern.bmp") ? QStringList{"10", "20", "110", "70"}
                                   : line == std::string("free photo.jpg")
                                       ? QStringList{"0", "0", "100", "0", "80", "50", "10", "50"}
                                       : QStringList{"10", "20", "110", "40", "130", "90"};
        ASSERT_EQ(run(args + QStringList{single} + points).code, kExitSuccess);
        EXPECT_EQ(readBytes(path(QString::fromUtf8(output))), readBytes(path(single)));
    }
    for (const char *never : {"gone.bmp", "broken-out.bmp", "flat.bmp"})
        EXPECT_FALSE(QFile::exists(path(never))) << never;

    const Outcome json = run({"--jobs", "jobs.txt", "--json", "--ordered"});
    EXPECT_EQ(json.code, kExitFailure);
    EXPECT_EQ(json.err, "");
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 6u) << json.out;
    struct Expected {
        int line;
        const char *source, *output;
        int columns, rows;
        const char *error;
    };
    const Expected expected[] = {
        {2, "pattern.bmp", "rect.bmp", 100, 49, nullptr},
        {3, "missing.bmp", "gone.bmp", 0, 0, "Cannot open file missing.bmp."},
        {4, "photo.jpg", "four point.png", 70, 49, nullptr},
        {5, "broken.bmp", "broken-out.bmp", 0, 0, "Bitmap image is not valid."},
        {7, "pattern.bmp", "flat.bmp", 0, 0, "Invalid floating point operation."},
        {8, "photo.jpg", "par.bmp", 100, 49, nullptr},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        QJsonParseError parse;
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i]), &parse).object();
        ASSERT_EQ(parse.error, QJsonParseError::NoError);
        const Expected &e = expected[i];
        EXPECT_EQ(object.value("line").toInt(), e.line);
        EXPECT_EQ(object.value("source").toString(), QString::fromUtf8(e.source));
        EXPECT_EQ(object.value("output").toString(), QString::fromUtf8(e.output));
        if (e.error) {
            EXPECT_EQ(object.value("error").toString(), QString::fromUtf8(e.error));
            EXPECT_EQ(object.keys(), (QStringList{"error", "line", "output", "source"}));
        } else {
            EXPECT_EQ(object.value("columns").toInt(), e.columns);
            EXPECT_EQ(object.value("rows").toInt(), e.rows);
            EXPECT_GE(object.value("ms").toInt(-1), 0);
            EXPECT_EQ(object.keys(), (QStringList{"columns", "line", "ms", "output", "rows", "source"}));
        }
    }

    // Without --ordered the same lines come in the order the jobs end.
    const Outcome unordered = run({"--jobs", "jobs.txt", "--json"});
    std::vector<std::string> sorted = linesOf(unordered.out);
    ASSERT_EQ(sorted.size(), 6u);
    for (std::string &line : sorted)
        line = line.substr(0, line.find(",\"ms\""));
    std::vector<std::string> orderedLines = lines;
    for (std::string &line : orderedLines)
        line = line.substr(0, line.find(",\"ms\""));
    std::sort(sorted.begin(), sorted.end());
    std::sort(orderedLines.begin(), orderedLines.end());
    EXPECT_EQ(sorted, orderedLines);
}

// Names holding a backslash and control bytes, in a success and in a
// failure's message, come out as JSON that reads back to the same names.
TEST_F(BatchTest, JsonLinesCarryBackslashesAndControlBytes)
{
    const QString source = QString::fromUtf8("pat\\tern\x1f.bmp");
    ASSERT_TRUE(QFile::copy(path("pattern.bmp"), path(source)));
    const Outcome r = run({"--jobs",
                           list("rect pattern.bmp 'back\\slash.bmp' 0 0 10 10\n"
                                "rect 'pat\\tern\x1f.bmp' 'ctl\x01\x1f.bmp' 0 0 10 10\n"
                                "rect 'gone\x1f\\.bmp' out.bmp 0 0 10 10\n"),
                           "--json", "--ordered"});
    EXPECT_EQ(r.code, kExitFailure);
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // Qt's parser takes raw control bytes in a string; JSON does not.
    for (const std::string &line : lines)
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            << line;
    const struct {
        QString source, output, error;
    } expected[] = {
        {QStringLiteral("pattern.bmp"), QStringLiteral("back\\slash.bmp"), QString()},
        {source, QString::fromUtf8("ctl\x01\x1f.bmp"), QString()},
        {QString::fromUtf8("gone\x1f\\.bmp"), QStringLiteral("out.bmp"), QString::fromUtf8("Cannot open file gone\x1f\\.bmp.")},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        QJsonParseError parse;
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i]), &parse).object();
        ASSERT_EQ(parse.error, QJsonParseError::NoError) << parse.errorString().toStdString();
        EXPECT_EQ(object.value("source").toString(), expected[i].source);
        EXPECT_EQ(object.value("output").toString(), expected[i].output);
        EXPECT_EQ(object.value("error").toString(), expected[i].error);
    }
    EXPECT_TRUE(QFile::exists(path("back\\slash.bmp")));
    EXPECT_TRUE(QFile::exists(path(QString::fromUtf8("ctl\x01\x1f.bmp"))));
}

TEST_F(BatchTest, AllSucceedingExitsZero)
{
    const Outcome r = run({"--jobs", list("rect pattern.bmp a.bmp 0 0 10 10\nrect photo.jpg b.PNG 0 0 10 10\n"), "--memory", "64M"});
    EXPECT_EQ(r.code, kExitSuccess) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(linesOf(r.out).size(), 2u);
    EXPECT_TRUE(QFile::exists(path("a.bmp")));
    EXPECT_TRUE(QFile::exists(path("b.PNG")));
}

// A malformed line or two jobs writing one file: nothing runs, not even the
// good lines before it.
TEST_F(BatchTest, ListErrorsRunNothing)
{
    struct Case {
        QByteArray text;
        std::string err;
    };
    const Case cases[] = {
        {"rect pattern.bmp a.bmp 0 0 10 10\nrect pattern.bmp b.bmp 0 0 10\n",
         "flatora-extract: jobs.txt:2: mode rect takes SOURCE, OUTPUT and 2 points (4 coordinates), got 5 arguments\n"},
        {"rect pattern.bmp a.bmp 0 0 10 10\nrect pattern.bmp b.jpg 0 0 10 10\n",
         "flatora-extract: jobs.txt:2: OUTPUT 'b.jpg' must end in .bmp or .png (the formats written)\n"},
        {"rect pattern.bmp a.bmp 0 0 10 10\n\nrect photo.jpg ./a.bmp 0 0 10 10\n",
         "flatora-extract: jobs.txt:3: OUTPUT './a.bmp' is the file line 1 writes too\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        const Outcome r = run({"--jobs", list(c.text)});
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(QFile::exists(path("a.bmp")));
    }
    const Outcome missing = run({"--jobs", "no-such-list.txt"});
    EXPECT_EQ(missing.code, kExitUsage);
    EXPECT_EQ(missing.err, "flatora-extract: cannot read the job list no-such-list.txt\n");
}

TEST_F(BatchTest, WrongBatchArgumentsAreUsageErrors)
{
    const QString l = list("rect pattern.bmp a.bmp 0 0 10 10\n");
    const std::vector<QStringList> cases = {
        {"--jobs"},
        {"--jobs="},
        {"--json"},                                   // needs --jobs
        {"--jobs", l, "--mode", "rect"},              // the mode is per line
        {"--jobs", l, "pattern.bmp"},                 // no operands
        {"--jobs", l, "--shard", "0/4"},
        {"--jobs", l, "--shard", "5/4"},
        {"--jobs", l, "--shard", "1"},
        {"--jobs", l, "--shard", "1/2147483648"},
        {"--jobs", l, "--shard", "+1/4"},
        {"--jobs", l, "--shard", "1/ 4"},
        {"--jobs", l, "--memory", "lots"},
        {"--jobs", l, "--memory", "0"},
        {"--jobs", l, "--png-level", "10"},
        {"--jobs", l, "--png-level=-1"},
        {"--png-level", "x", "pattern.bmp", "a.png", "0", "0", "10", "0", "10", "10", "0", "10"},
        {"pattern.bmp", "a.tga", "0", "0", "10", "0", "10", "10", "0", "10"}, // the single form too
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = run(args);
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("flatora-extract: ", 0), 0u) << r.err;
    }
    EXPECT_FALSE(QFile::exists(path("a.bmp")));
}

// Shard counts up to the largest int: line 1 is in shard 2 of any N > 1.
TEST_F(BatchTest, ShardsOfLargeCountsAreTaken)
{
    const QString l = list("rect pattern.bmp a.bmp 0 0 10 10\nrect pattern.bmp b.bmp 0 0 10 10\n");
    struct Case {
        const char *shard;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"2/1000000000", {"a.bmp columns 10 rows 9"}},
        {"3/2147483647", {"b.bmp columns 10 rows 9"}},
        {"2147483647/2147483647", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shard);
        const Outcome r = run({"--jobs", l, "--shard", c.shard});
        EXPECT_EQ(r.code, kExitSuccess) << r.err;
        EXPECT_EQ(linesOf(r.out), c.lines);
    }
}

// PNG holds the same pixels as the bitmap, at every level, as 8-bit RGB.
TEST_F(BatchTest, PngRoundTripsTheBitmapsPixels)
{
    const QStringList corners{"--mode", "parallel", "photo.jpg"};
    ASSERT_EQ(run(corners + QStringList{"t.bmp", "10", "20", "110", "40", "130", "90"}).code, kExitSuccess);
    const QByteArray bmpPixels = rgbPixels(path("t.bmp"));
    ASSERT_EQ(bmpPixels.size(), 100 * 50 * 3);
    for (const char *level : {"0", "6", "9"}) {
        SCOPED_TRACE(level);
        const QString name = QStringLiteral("t%1.png").arg(QLatin1String(level));
        const Outcome r = run(QStringList{"--png-level", level} + corners + QStringList{name, "10", "20", "110", "40", "130", "90"});
        ASSERT_EQ(r.code, kExitSuccess) << r.err;
        EXPECT_EQ(r.out, "columns 100 rows 49\n");
        EXPECT_EQ(rgbPixels(path(name)), bmpPixels);
        const QByteArray png = readBytes(path(name));
        ASSERT_GT(png.size(), 26);
        EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.mid(12, 4), "IHDR");
        EXPECT_EQ(int(png[24]), 8) << "bits per channel";
        EXPECT_EQ(int(png[25]), 2) << "colour type RGB";
    }
    EXPECT_GT(readBytes(path("t0.png")).size(), readBytes(path("t9.png")).size());

    // A refused PNG save leaves the old file and no temporary file.
    writeBytes(path("kept.png"), "old");
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_TRUE(QFile::setPermissions(path("kept.png"), QFileDevice::ReadOwner));
    const Outcome refused = run(corners + QStringList{"kept.png", "10", "20", "110", "40", "130", "90"});
    EXPECT_EQ(refused.code, kExitFailure);
    EXPECT_EQ(refused.err, "Cannot create file kept.png.\n"); // the name as given, as the bitmap save says it
    EXPECT_EQ(readBytes(path("kept.png")), "old");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(testsupport::failureOf([&] { savePngFile(path("empty.png"), Bitmap()); }),
              QStringLiteral("There is no texture to save"));
    EXPECT_FALSE(QFile::exists(path("empty.png")));
}

// The built executable, as scripts and terminals meet it.
class BatchExecutableTest : public BatchTest {
protected:
    static QString executable() { return QStringLiteral(FLATORA_BINARY_DIR "/src/app/flatora-extract"); }

    Outcome runProgram(const QString &program, const QStringList &arguments, const QString &folder,
                   const QByteArray &input = {})
    {
        testsupport::ProgramSetup setup;
        setup.folder = folder;
        setup.input = input;
        setup.timeoutMs = 240000;
        return testsupport::runProgramCapturing(program, arguments, setup);
    }
};

TEST_F(BatchExecutableTest, ProgressOnlyOnATerminal)
{
    QByteArray text;
    for (int i = 0; i < 30; ++i)
        text += "rect pattern.bmp out" + QByteArray::number(i) + ".bmp 0 0 150 110\n";
    text += "rect missing.bmp never.bmp 0 0 10 10\n";
    list(text);

    // Standard error a pipe: only the failure, standard output only results.
    const Outcome piped = runProgram(executable(), {"--jobs", "-"}, dir_.path(), text);
    EXPECT_EQ(piped.code, kExitFailure);
    EXPECT_EQ(piped.err, "-:31: Cannot open file missing.bmp.\n");
    EXPECT_EQ(linesOf(piped.out).size(), 30u);

    // Under a pseudo-terminal: the progress line, rewritten in place, ending
    // with every job done; standard output (redirected) stays clean.
    ASSERT_FALSE(QStandardPaths::findExecutable("script").isEmpty()) << "script (bsdutils) is missing";
    const QString command = QStringLiteral("'%1' --jobs jobs.txt > results.txt").arg(executable());
    const Outcome terminal = runProgram(QStringLiteral("script"), {"-qec", command, "/dev/null"}, dir_.path());
    EXPECT_EQ(terminal.code, kExitFailure);
    EXPECT_NE(terminal.out.find("\r31/31 done, 1 failed, "), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("jobs.txt:31: Cannot open file missing.bmp."), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find(" elapsed"), std::string::npos);
    const std::string results = readBytes(path("results.txt")).toStdString();
    EXPECT_EQ(linesOf(results).size(), 30u);
    EXPECT_EQ(results.find('\r'), std::string::npos);

    // Results on the same terminal: each on a line of its own, the progress
    // line emptied before it.
    const Outcome shared = runProgram(QStringLiteral("script"),
                                      {"-qec", QStringLiteral("'%1' --jobs jobs.txt --ordered").arg(executable()), "/dev/null"},
                                      dir_.path());
    for (int i = 0; i < 30; ++i) {
        const std::string result = "out" + std::to_string(i) + ".bmp columns 150 rows 109";
        const std::size_t at = shared.out.find(result);
        ASSERT_NE(at, std::string::npos) << shared.out;
        const std::string before = shared.out.substr(0, at);
        EXPECT_TRUE(before.empty() || before.ends_with("\n") || before.ends_with("\r\x1b[K")) << result;
    }

    const Outcome quiet = runProgram(QStringLiteral("script"), {"-qec", command + " --quiet", "/dev/null"}, dir_.path());
    EXPECT_EQ(quiet.out.find("done,"), std::string::npos) << quiet.out;
}

// Results that cannot be written: said once, no further job, exit 1.
TEST_F(BatchExecutableTest, StandardOutputWriteErrorsStopTheList)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    list("rect pattern.bmp a.bmp 0 0 10 10\nrect pattern.bmp b.bmp 0 0 10 10\nrect pattern.bmp c.bmp 0 0 10 10\n");
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(executable(), {"--jobs", "jobs.txt", "--memory", "1"}); // one job at a time
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), kExitFailure);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "flatora-extract: write error: No space left on device\n");
    EXPECT_TRUE(QFile::exists(path("a.bmp")));
    EXPECT_FALSE(QFile::exists(path("c.bmp")));
}

// GNU parallel running four shards of one list writes exactly the files of
// one run of the whole list.
TEST_F(BatchExecutableTest, FourShardsUnderParallelMatchOneRun)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("parallel").isEmpty()) << "GNU parallel is missing";
    QByteArray text = "# shards\n";
    for (int i = 0; i < 22; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += (i % 3 ? "rect ../pattern.bmp r" + n + ".bmp " + n + " 0 " + QByteArray::number(40 + i) + " 50\n"
                       : "free ../photo.jpg p" + n + ".png " + n + " 0 100 5 90 60 2 70\n");
        if (i % 7 == 0)
            text += "\n# gap\n";
    }
    list(text);
    ASSERT_TRUE(QDir(dir_.path()).mkpath("single"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("sharded"));

    const Outcome single = runProgram(executable(), {"--jobs", "../jobs.txt"}, path("single"));
    ASSERT_EQ(single.code, kExitSuccess) << single.err;
    const Outcome sharded = runProgram(QStringLiteral("parallel"),
                                   {"--will-cite", executable(), "--jobs", "../jobs.txt", "--shard", "{}/4", ":::", "1", "2", "3", "4"},
                                   path("sharded"));
    ASSERT_EQ(sharded.code, kExitSuccess) << sharded.err;

    const QStringList files = QDir(path("single")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 22);
    EXPECT_EQ(QDir(path("sharded")).entryList(QDir::Files, QDir::Name), files);
    for (const QString &file : files)
        EXPECT_EQ(readBytes(path("sharded/" + file)), readBytes(path("single/" + file))) << file.toStdString();
    std::vector<std::string> a = linesOf(single.out), b = linesOf(sharded.out);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

} // namespace
