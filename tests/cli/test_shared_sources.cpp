// Job lists whose jobs name the same source: the file is read once for them
// (counted by the loader), every job writes what its single run writes, the
// source's memory is reserved once, and a file replaced in the middle of a
// list is read anew by the jobs after the change.
#include "cli/batch_runner.h"
#include "cli/extract_command.h"
#include "cli/extraction.h"
#include "cli/shared_sources.h"
#include "extract/bmp_writer.h"
#include "source/picture_loader.h"
#include "support/pinhole_render.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class SharedSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        writeBytes("photo.jpg", testsupport::cjpeg(testsupport::patternBitmap(400, 300).image(), {}));
        writeBytes("copy.jpg", readBytes("photo.jpg"));
        ASSERT_EQ(::link("photo.jpg", "link.jpg"), 0);
        saveBitmapFile("pattern.bmp", testsupport::patternBitmap(160, 120));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    int run(const QStringList &arguments, std::string *out = nullptr)
    {
        std::ostringstream o, e;
        const int code = runExtractCommand(arguments, o, e);
        if (out)
            *out = o.str();
        return code;
    }

    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(SharedSourcesTest, JobsNamingOneFileReadItOnceAndWriteWhatSingleRunsWrite)
{
    // photo.jpg under three names (one a hard link), a copy of it (another
    // file), and a bitmap, interleaved; one job fails on its corners.
    struct Line {
        const char *text;
        QStringList single; // the single run's arguments, OUTPUT last but the points
    } lines[] = {
        {"rect photo.jpg a.bmp 10 20 110 70", {"--mode", "rect", "photo.jpg", "s-a.bmp", "10", "20", "110", "70"}},
        {"rect pattern.bmp b.bmp 0 0 50 40", {"--mode", "rect", "pattern.bmp", "s-b.bmp", "0", "0", "50", "40"}},
        {"free ./photo.jpg c.png 300 200 390 210 380 290 310 280",
         {"photo.jpg", "s-c.png", "300", "200", "390", "210", "380", "290", "310", "280"}},
        {"rect copy.jpg d.bmp 10 20 110 70", {"--mode", "rect", "copy.jpg", "s-d.bmp", "10", "20", "110", "70"}},
        {"parallel link.jpg e.bmp -20 -10 80 0 100 60", {"--mode", "parallel", "link.jpg", "s-e.bmp", "-20", "-10", "80", "0", "100", "60"}},
        {"rect photo.jpg flat.bmp 10 20 110 20", {}},
        {"free pattern.bmp f.bmp 100 90 159 95 170 130 90 119",
         {"pattern.bmp", "s-f.bmp", "100", "90", "159", "95", "170", "130", "90", "119"}},
        {"rect photo.jpg g.bmp 0 0 400 300", {"--mode", "rect", "photo.jpg", "s-g.bmp", "0", "0", "400", "300"}},
    };
    QByteArray list;
    for (const Line &line : lines)
        list += QByteArray(line.text) + '\n';
    writeBytes("jobs.txt", list);

    const std::uint64_t before = pictureFilesLoaded();
    std::string out;
    EXPECT_EQ(run({"--jobs", "jobs.txt", "--ordered", "--quiet"}, &out), kExitFailure); // the flat one
    EXPECT_EQ(pictureFilesLoaded() - before, 3u) << "photo.jpg (three names), copy.jpg and pattern.bmp";
    EXPECT_EQ(out, "a.bmp columns 100 rows 49\n"
                   "b.bmp columns 50 rows 39\n"
                   "c.png columns 71 rows 79\n"
                   "d.bmp columns 100 rows 49\n"
                   "e.bmp columns 100 rows 59\n"
                   "f.bmp columns 80 rows 27\n"
                   "g.bmp columns 400 rows 299\n")
        << "in the list's order with --ordered, though the groups ran apart";
    for (const Line &line : lines) {
        if (line.single.isEmpty())
            continue;
        SCOPED_TRACE(line.text);
        ASSERT_EQ(run(line.single), kExitSuccess);
        const QString output = QString::fromUtf8(line.text).split(' ')[2];
        EXPECT_EQ(readBytes(output), readBytes("s-" + output));
        EXPECT_FALSE(readBytes(output).isEmpty());
    }
    EXPECT_FALSE(QFile::exists("flat.bmp"));
}

TEST_F(SharedSourcesTest, PerspectiveJobsShareTheSourceWithSweepJobs)
{
    // A JPEG with EXIF focal data and a bitmap, each named by sweep and
    // perspective jobs (the focal length from the file, --focal, --aspect,
    // --size, a filter), one perspective job refused for its shape and one
    // whose sample area lies partly outside the picture.
    testsupport::ExifFocalTags tags;
    tags.focal35mm = 28;
    writeBytes("exif.jpg", testsupport::jpegWithExif(testsupport::patternBitmap(400, 300).image(), 92, tags));
    const char *quad = "60 40 230 70 215 210 50 190";
    struct Line {
        QString text;   // the line
        QString single; // the single run's options before SOURCE OUTPUT POINTS
    };
    const std::vector<std::pair<const char *, const char *>> perLine = {
        {"", ""},
        {"--perspective", "--perspective"},
        {"--perspective --focal=35", "--perspective --focal 35"},
        {"--perspective --aspect=2:1 --size=90x", "--perspective --aspect 2:1 --size 90x"},
        {"--perspective --filter=nearest", "--perspective --filter nearest"},
    };
    std::vector<Line> lines;
    int n = 0;
    for (const char *source : {"exif.jpg", "pattern.bmp"})
        for (const auto &[options, single] : perLine) {
            const QString output = QStringLiteral("o%1.%2").arg(n).arg(n % 2 ? "png" : "bmp");
            ++n;
            const char *points = QByteArray(source) == "pattern.bmp" ? "20 10 150 25 140 110 15 100" : quad;
            QString text = QStringLiteral("free %1 %2 %3").arg(QLatin1String(source), output, QLatin1String(points));
            if (*options)
                text += ' ' + QLatin1String(options);
            lines.push_back({text, QLatin1String(single)});
        }
    // Beyond the picture's top left, and a shape that is no quadrilateral.
    lines.push_back({"free link.jpg edge.bmp -30 -20 120 -5 110 90 -25 80 --perspective", "--perspective"});
    lines.push_back({"free exif.jpg bad.bmp 10 10 100 10 10 100 100 100 --perspective", "--perspective"});

    QByteArray list;
    for (const Line &l : lines)
        list += l.text.toUtf8() + '\n';
    writeBytes("jobs.txt", list);
    const std::uint64_t before = pictureFilesLoaded();
    std::ostringstream out, err;
    EXPECT_EQ(runExtractCommand({"--jobs", "jobs.txt", "--ordered", "--quiet"}, out, err), kExitFailure);
    EXPECT_EQ(pictureFilesLoaded() - before, 3u) << "exif.jpg, pattern.bmp and photo.jpg (as link.jpg)";

    std::string singles;
    for (const Line &l : lines) {
        SCOPED_TRACE(l.text.toStdString());
        QStringList fields = l.text.split(' ');
        const QString output = fields[2];
        QStringList arguments = l.single.split(' ', Qt::SkipEmptyParts);
        arguments << fields[1] << "s-" + output;
        const QStringList points = fields.mid(3, 8);
        arguments << points;
        std::ostringstream o, e;
        const int code = runExtractCommand(arguments, o, e);
        if (output == "bad.bmp") { // the single run's message, on the job's line
            EXPECT_EQ(code, kExitFailure);
            EXPECT_EQ(err.str(), "jobs.txt:" + std::to_string(lines.size()) + ": " + e.str());
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        ASSERT_EQ(code, kExitSuccess) << e.str();
        singles += output.toStdString() + ' ' + o.str();
        EXPECT_FALSE(readBytes(output).isEmpty());
        EXPECT_EQ(readBytes(output), readBytes("s-" + output)) << "the bytes of the single run";
    }
    EXPECT_EQ(out.str(), singles) << "the lines the single runs print, in the list's order";
}

TEST_F(SharedSourcesTest, ShardsAndFailuresOfASharedSource)
{
    // A source that fails to load fails each of its jobs with the single
    // run's message; --shard shares within the shard's jobs.
    writeBytes("broken.bmp", QByteArray(300, 'x'));
    writeBytes("jobs.txt", "rect broken.bmp x.bmp 0 0 5 5\n"
                           "rect photo.jpg a.bmp 0 0 5 5\n"
                           "rect broken.bmp y.bmp 1 1 5 5\n"
                           "rect photo.jpg b.bmp 1 1 5 5\n");
    std::ostringstream out, err;
    std::uint64_t before = pictureFilesLoaded();
    EXPECT_EQ(runExtractCommand({"--jobs", "jobs.txt", "--ordered", "--quiet"}, out, err), kExitFailure);
    EXPECT_EQ(pictureFilesLoaded() - before, 2u);
    EXPECT_EQ(err.str(), "jobs.txt:1: Bitmap image is not valid.\njobs.txt:3: Bitmap image is not valid.\n");
    EXPECT_EQ(out.str(), "a.bmp columns 5 rows 4\nb.bmp columns 4 rows 3\n");

    before = pictureFilesLoaded();
    std::ostringstream shardOut, shardErr;
    EXPECT_EQ(runExtractCommand({"--jobs", "jobs.txt", "--shard", "1/2", "--quiet"}, shardOut, shardErr), kExitSuccess);
    EXPECT_EQ(pictureFilesLoaded() - before, 1u) << "lines 2 and 4: photo.jpg once";
}

TEST_F(SharedSourcesTest, AFileReplacedMidListIsReadAnewByTheJobsAfterTheChange)
{
    std::vector<Job> jobs(3);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].line = int(i) + 1;
        jobs[i].request.mode = CaptureMode::RectMode;
        jobs[i].request.source = "photo.jpg";
        jobs[i].request.output = QStringLiteral("out%1.bmp").arg(i);
        jobs[i].request.presses = {{0, 0}, {400, 300}};
    }
    SharedSources sources(jobs, [](const Job &job, const PictureFacts &facts) { return requestSampledRect(job.request, facts); });
    EXPECT_EQ(sources.startOrder(), (std::vector<std::size_t>{0, 1, 2}));
    const std::uint64_t before = pictureFilesLoaded();
    const std::shared_ptr<const DrawnSource> first = sources.acquire(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(pictureFilesLoaded() - before, 1u);
    ASSERT_TRUE(runExtractionOn(jobs[0].request, *first).ResultColumns == 400);
    sources.release(0);

    // Rewritten in place with another picture: a new size, a new time.
    writeBytes("photo.jpg", testsupport::cjpeg(testsupport::patternBitmap(400, 300).image().mirrored(true, false),
                                               {"-quality", "60"}));
    EXPECT_FALSE(sources.acquire(1)) << "job 2 reads the file alone, as it is now";
    sources.release(1);
    ASSERT_EQ(attemptExtraction(jobs[1].request).message, QString());
    EXPECT_NE(readBytes("out0.bmp"), readBytes("out1.bmp"));
    ASSERT_EQ(run({"--mode", "rect", "photo.jpg", "single.bmp", "0", "0", "400", "300"}), kExitSuccess);
    EXPECT_EQ(readBytes("out1.bmp"), readBytes("single.bmp"));

    // Removed: the job fails as its single run does.
    ASSERT_TRUE(QFile::remove("photo.jpg"));
    EXPECT_FALSE(sources.acquire(2));
    EXPECT_EQ(attemptExtraction(jobs[2].request).message, "Cannot open file photo.jpg.");
}

TEST(SharedSourceMemory, ASharedSourceIsReservedOnceUntilItsLastJob)
{
    // Ten jobs of one group, 10 MiB each beside their 100 MiB source, under
    // 150 MiB: five run at once (the source counted once), never six (it
    // stays reserved after its first job), and a job needing the whole
    // budget after them starts once the group has let it go.
    constexpr std::uint64_t MiB = 1 << 20;
    std::vector<Job> jobs(11);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        jobs[i].line = int(i) + 1;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, mostRunning = 0;
    bool gathered = false; // five ran at once
    BatchRun run;
    run.budgetBytes = 150 * MiB;
    run.needOf = [](const Job &job) { return job.line == 11 ? 150 * MiB : 10 * MiB; };
    run.groupOf = [](std::size_t index) { return index < 10 ? 0 : -1; };
    run.sharedNeedOf = [](std::size_t) { return 100 * MiB; };
    run.runJob = [&](const Job &job) {
        std::unique_lock lock(mutex);
        mostRunning = std::max(mostRunning, ++running);
        gathered = gathered || running >= 5;
        changed.notify_all();
        // The first jobs wait (a while at most) for five to run together.
        if (job.line <= 5)
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return gathered; });
        --running;
        JobResult result;
        result.line = job.line;
        result.summary = ExtractSummary{};
        return result;
    };
    run.report = [](std::size_t, JobResult) { return true; };
    WorkerPool pool(8);
    const BatchTotals totals = runBatch(jobs, pool, run);
    EXPECT_EQ(totals.started, 11);
    EXPECT_EQ(mostRunning, 5);
}

} // namespace
