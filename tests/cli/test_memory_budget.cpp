#include "cli/arguments.h"
#include "cli/drawn_source_bytes.h"
#include "cli/batch_runner.h"
#include "cli/job_list.h"
#include "cli/job_need.h"
#include "cli/memory_limit.h"
#include "cli/memory_scheduler.h"

#include "extract/bmp_writer.h"
#include "extract/extract_texture.h"
#include "extract/png_writer.h"
#include "source/jpeg/jpeg_bands.h"
#include "source/picture_loader.h"
#include "support/bmp_builder.h"
#include "support/pinhole_render.h"
#include "support/raster_files.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
constexpr std::uint64_t GiB = std::uint64_t(1) << 30;

// Drives the scheduler as the runner does, finishing the running jobs in the
// order `finishOldest` says, and checks at every step that the reserved
// bytes stay within the budget (one job above it alone) and the workers
// within their number. Returns the most jobs that ran at once.
int simulate(const std::vector<std::uint64_t> &needs, std::uint64_t budget, int workers, bool finishOldest)
{
    MemoryScheduler scheduler(budget, workers);
    std::vector<std::size_t> running;
    std::size_t next = 0;
    int most = 0;
    while (next < needs.size() || !running.empty()) {
        while (next < needs.size() && scheduler.tryStart(needs[next]))
            running.push_back(next++);
        most = std::max(most, int(running.size()));
        std::uint64_t sum = 0;
        bool overBudget = false;
        for (std::size_t j : running) {
            sum += needs[j];
            overBudget = overBudget || needs[j] > budget;
        }
        EXPECT_LE(int(running.size()), workers);
        if (overBudget) {
            EXPECT_EQ(running.size(), 1u) << "a job above the budget runs alone";
        } else {
            EXPECT_LE(sum, budget);
        }
        EXPECT_EQ(scheduler.reserved(), std::min(sum, overBudget ? budget : sum));
        if (running.empty()) {
            ADD_FAILURE() << "job " << next << " can never start";
            return most;
        }
        const auto done = finishOldest ? running.begin() : running.end() - 1;
        scheduler.finish(needs[*done]);
        running.erase(done);
    }
    EXPECT_EQ(scheduler.reserved(), 0u);
    EXPECT_EQ(scheduler.running(), 0);
    return most;
}

TEST(MemoryScheduler, NeverReservesBeyondTheBudget)
{
    struct Case {
        std::vector<std::uint64_t> needs;
        std::uint64_t budget;
        int workers;
        int mostAtOnce;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1}, 100, 4, 4},        // the workers limit
        {{1, 1, 1, 1, 1, 1}, 2, 8, 2},          // the budget limits
        {{60, 50, 40, 30, 20, 10}, 100, 8, 4},  // in order: 10 does not pass 60
        {{30, 250, 30, 30}, 100, 8, 2},          // 250 runs alone, between the others
        {{250, 300, 1}, 100, 8, 1},
        {{100, 100, 0, 0}, 100, 8, 3},
    };
    for (const Case &c : cases) {
        for (bool oldest : {true, false}) {
            SCOPED_TRACE(testing::Message() << "budget " << c.budget << (oldest ? ", oldest first" : ", newest first"));
            const int most = simulate(c.needs, c.budget, c.workers, oldest);
            if (oldest) {
                EXPECT_EQ(most, c.mostAtOnce);
            }
        }
    }
}

// The threaded runner with jobs that only count: the bytes of the jobs in
// flight and of the buffers kept for reuse never pass the budget, whatever
// the workers' timing.
TEST(BatchRunner, JobsInFlightStayWithinTheBudget)
{
    std::vector<Job> jobs;
    std::vector<std::uint64_t> needs;
    for (int i = 0; i < 64; ++i) {
        Job job;
        job.line = i + 1;
        jobs.push_back(job);
        needs.push_back((std::uint64_t(i) * 37 % 11 + 1) * 10 * MiB); // 10 to 110 MiB
    }
    needs[20] = 400 * MiB; // above the budget: alone
    const std::uint64_t budget = 256 * MiB;
    ASSERT_LT(budget, std::accumulate(needs.begin(), needs.end(), std::uint64_t(0)));

    std::mutex mutex;
    std::uint64_t inFlight = 0;
    std::uint64_t kept = 0; // as if each job left half its buffers for reuse
    std::uint64_t peak = 0;
    int running = 0;
    int mostRunning = 0;
    bool bigRanAlone = true;
    BatchRun run;
    run.budgetBytes = budget;
    run.needOf = [&](const Job &job) { return needs[std::size_t(job.line - 1)]; };
    run.runJob = [&](const Job &job) {
        const std::uint64_t need = needs[std::size_t(job.line - 1)];
        {
            std::lock_guard lock(mutex);
            inFlight += std::min(need, budget);
            ++running;
            peak = std::max(peak, inFlight + kept);
            mostRunning = std::max(mostRunning, running);
            if (job.line == 21 && running != 1)
                bigRanAlone = false;
        }
        std::this_thread::yield();
        {
            std::lock_guard lock(mutex);
            inFlight -= std::min(need, budget);
            kept += std::min(need, budget) / 2;
            --running;
            if (running > 0 && job.line == 21)
                bigRanAlone = false;
        }
        JobResult result;
        result.line = job.line;
        result.summary = ExtractSummary{};
        return result;
    };
    run.keptBytes = [&] {
        std::lock_guard lock(mutex);
        return kept;
    };
    std::uint64_t trimmed = 0;
    run.trimKept = [&](std::uint64_t most) {
        std::lock_guard lock(mutex);
        if (kept > most) {
            trimmed += kept - most;
            kept = most;
        }
    };
    std::vector<int> reported;
    run.report = [&](std::size_t index, JobResult result) {
        EXPECT_EQ(result.line, jobs[index].line);
        reported.push_back(result.line);
        return true;
    };
    WorkerPool pool(8);
    const BatchTotals totals = runBatch(jobs, pool, run);
    EXPECT_EQ(totals.started, 64);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_LE(peak, budget);
    EXPECT_GT(trimmed, 0u) << "kept buffers made room for later jobs";
    EXPECT_LE(mostRunning, 8);
    EXPECT_TRUE(bigRanAlone);
    std::sort(reported.begin(), reported.end());
    ASSERT_EQ(reported.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(reported[std::size_t(i)], i + 1);
}

TEST(BatchRunner, FailFastStartsNoJobAfterTheFirstFailure)
{
    std::vector<Job> jobs(10);
    for (int i = 0; i < 10; ++i)
        jobs[std::size_t(i)].line = i + 1;
    BatchRun run;
    run.budgetBytes = 1; // one job at a time: the order is fixed
    run.failFast = true;
    run.needOf = [](const Job &) { return std::uint64_t(1); };
    run.runJob = [](const Job &job) {
        JobResult result;
        result.line = job.line;
        if (job.line != 4)
            result.summary = ExtractSummary{};
        return result;
    };
    std::vector<int> lines;
    run.report = [&](std::size_t, JobResult result) {
        lines.push_back(result.line);
        return true;
    };
    WorkerPool pool(4);
    const BatchTotals totals = runBatch(jobs, pool, run);
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(totals.started, 4);
    EXPECT_EQ(totals.failed, 1);
}

TEST(BatchRunner, AJobThatThrowsIsReportedAsItsFailure)
{
    std::vector<Job> jobs(3);
    for (int i = 0; i < 3; ++i)
        jobs[std::size_t(i)].line = i + 1;
    BatchRun run;
    run.budgetBytes = 1;
    run.needOf = [](const Job &) { return std::uint64_t(1); };
    run.runJob = [](const Job &job) -> JobResult {
        if (job.line == 2)
            throw std::logic_error("unexpected state");
        JobResult result;
        result.line = job.line;
        result.summary = ExtractSummary{};
        return result;
    };
    std::vector<JobResult> results;
    run.report = [&](std::size_t, JobResult result) {
        results.push_back(std::move(result));
        return true;
    };
    WorkerPool pool(2);
    const BatchTotals totals = runBatch(jobs, pool, run);
    EXPECT_EQ(totals.started, 3);
    EXPECT_EQ(totals.failed, 1);
    ASSERT_EQ(results.size(), 3u);
    const JobResult &thrown = results[1];
    EXPECT_EQ(thrown.line, 2);
    EXPECT_FALSE(thrown.summary);
    EXPECT_EQ(thrown.message.toStdString(), "Internal error: unexpected state.");
}

TEST(JobNeed, SourceFromTheHeaderTextureFromTheCornersFileTwice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bmp = dir.filePath("s.bmp");
    saveBitmapFile(bmp, testsupport::patternBitmap(300, 200));
    const QString jpeg = dir.filePath("s.jpg");
    const QByteArray jpegBytes = testsupport::cjpeg(testsupport::patternBitmap(320, 240).image(), {});
    {
        QFile file(jpeg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpegBytes);
    }
    const QString wmf = dir.filePath("s.wmf");
    {
        QFile file(wmf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
    }
    const QString notBmp = dir.filePath("bad.bmp");
    {
        QFile file(notBmp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
    }
    const auto request = [](const QString &source, std::vector<CornerPoint> presses, CaptureMode mode) {
        ExtractRequest r;
        r.source = source;
        r.mode = mode;
        r.presses = std::move(presses);
        return r;
    };
    const auto need = [&](const QString &source, std::vector<CornerPoint> presses, CaptureMode mode) {
        return jobMemoryNeed(request(source, std::move(presses), mode));
    };
    const auto parts = [&](const QString &source, std::vector<CornerPoint> presses, CaptureMode mode) {
        return jobMemoryParts(request(source, std::move(presses), mode));
    };
    const std::uint64_t bmpFile = std::uint64_t(QFile(bmp).size());
    const std::uint64_t jpegFile = std::uint64_t(jpegBytes.size());
    // The whole picture drawn: its pixels.
    EXPECT_EQ(need(bmp, {{0, 0}, {300, 200}}, CaptureMode::RectMode), 300 * 200 * 4 + 300 * 200 * 4 + 2 * bmpFile);
    // A region: at least its pixels, less than the whole picture's.
    for (const auto &[presses, mode] : {std::pair<std::vector<CornerPoint>, CaptureMode>{{{10, 20}, {110, 70}}, CaptureMode::RectMode},
                                        {{{0, 0}, {100, 0}, {80, 50}, {10, 50}}, CaptureMode::FreeQuadMode}}) {
        const JobMemoryParts p = parts(bmp, presses, mode);
        EXPECT_EQ(p.texture, 100 * 50 * 4);
        EXPECT_GE(p.source, 100 * 50 * 4 + 2 * bmpFile);
        EXPECT_LT(p.source, 300 * 200 * 4 + 2 * bmpFile);
    }
    {
        ExtractRequest png = request(bmp, {{10, 20}, {110, 70}}, CaptureMode::RectMode);
        png.format = OutputFormat::Png;
        EXPECT_EQ(jobMemoryParts(png).texture, 100 * 50 * 4 + pngBufferBound(100, 50));
        EXPECT_EQ(jobMemoryParts(png).source, parts(bmp, {{10, 20}, {110, 70}}, CaptureMode::RectMode).source);
    }
    // A negative or zero size makes no texture; alone, its job draws the whole picture.
    EXPECT_EQ(need(bmp, {{110, 20}, {10, 70}}, CaptureMode::RectMode), 300 * 200 * 4 + 2 * bmpFile);
    // A JPEG: its band decoders' rows beside the region.
    const std::uint64_t decoderRows = kMaxJpegBands * kJpegDecoderBytesPerColumn * 320;
    EXPECT_EQ(need(jpeg, {{0, 0}, {320, 240}}, CaptureMode::RectMode),
              2 * 320 * 240 * 4 + decoderRows + 2 * jpegFile);
    {
        const JobMemoryParts p = parts(jpeg, {{0, 0}, {10, 10}}, CaptureMode::RectMode);
        EXPECT_EQ(p.texture, 10 * 10 * 4);
        EXPECT_GE(p.source, 10 * 10 * 4 + decoderRows + 2 * jpegFile);
        EXPECT_LT(p.source, 320 * 240 * 4 + decoderRows + 2 * jpegFile);
    }
    // A header the reader refuses: the load fails before any pixel.
    EXPECT_EQ(need(notBmp, {{0, 0}, {10, 10}}, CaptureMode::RectMode), 10 * 10 * 4 + 2 * 100);
    // No simple header: the largest picture.
    EXPECT_EQ(need(wmf, {{0, 0}, {10, 10}}, CaptureMode::RectMode), kUnknownPictureBytes + 10 * 10 * 4 + 2 * 100);
    EXPECT_EQ(need(dir.filePath("missing.bmp"), {{0, 0}, {10, 10}}, CaptureMode::RectMode), 10 * 10 * 4);
}

// The bytes of `bitmap`'s pixels that have memory behind them now.
std::uint64_t residentBytes(const Bitmap &bitmap)
{
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(bitmap.image().constBits()) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(bitmap.image().constBits()) +
                      std::uintptr_t(bitmap.image().sizeInBytes()) + page - 1) / page * page;
    std::vector<unsigned char> pages((end - begin) / page);
    if (::mincore(reinterpret_cast<void *>(begin), end - begin, pages.data()) != 0)
        return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) * page;
}

// An 8-bit RLE bitmap of runs of 200 pixels, each row its own colours.
QByteArray rleBitmap(int width, int height)
{
    testsupport::DibLayout d;
    d.width = width;
    d.height = height;
    d.bitCount = 8;
    d.compression = testsupport::kBiRle8;
    for (int i = 0; i < 256; ++i)
        d.palette.push_back(qRgb(i, 255 - i, i / 2));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 200)
            d.pixels += testsupport::raw({std::min(200, width - x), (x / 200 + y) % 256});
        d.pixels += testsupport::raw({0, 0});
    }
    d.pixels += testsupport::raw({0, 1});
    return testsupport::bmpFile(d);
}

// The memory a source's drawing takes, by kind and regions, against the
// pages its bitmap has behind it once drawn as a shared source is: never
// more than the count, and for the kinds that draw regions well below the
// whole picture when the regions are small.
TEST(DrawnSourceNeed, CountsAtLeastThePagesTheDrawingWritesAndFollowsTheRegions)
{
    constexpr int w = 1600, h = 1200;
    const QImage photo = testsupport::patternBitmap(w, h).image();
    testsupport::ExifFocalTags turned;
    turned.orientation = 6; // stands a quarter turned: decoded whole, then turned into a copy
    const struct {
        const char *name;
        QByteArray bytes;
        bool drawsRegions;
    } files[] = {
        {"turned.jpg", testsupport::jpegWithExif(photo, 90, turned), false},
        {"baseline.jpg", testsupport::cjpeg(photo, {"-quality", "90"}), true},
        {"restarts.jpg", testsupport::cjpeg(photo, {"-restart", "1"}), true}, // split at its markers
        {"progressive.jpg", testsupport::cjpeg(photo, {"-progressive"}), true},
        {"full.jpg", testsupport::cjpeg(photo, {"-sample", "1x1"}), true},
        {"photo.bmp", [&] {
             QByteArray b;
             QBuffer buffer(&b);
             buffer.open(QIODevice::WriteOnly);
             photo.save(&buffer, "BMP");
             return b;
         }(), true},
        {"rle.bmp", rleBitmap(w, h), false},
    };
    const struct {
        const char *name;
        std::vector<PixelRect> regions;
        bool small;
    } regionSets[] = {
        {"one in the middle", {{700, 500, 900, 650}}, true},
        {"four corners", {{0, 0, 120, 80}, {1500, 0, 1600, 90}, {0, 1100, 100, 1200}, {1480, 1120, 1600, 1200}}, false},
        {"a row of rectangles", {{100, 600, 300, 700}, {500, 610, 700, 700}, {900, 600, 1100, 705}, {1300, 600, 1500, 700}}, true},
        // Each row's stretch takes a page, and two far corners' bounds take huge pages.
        {"a thin column", {{800, 0, 810, 1200}}, false},
        {"beyond the picture", {{-100, -100, 50, 40}, {1590, 1190, 1700, 1300}}, false},
        {"the whole picture", {{0, 0, w, h}, {10, 10, 20, 20}}, false},
        {"none", {}, true},
    };
    const std::uint64_t whole = std::uint64_t(w) * h * 4;
    for (const auto &file : files) {
        const QString path = testsupport::writeTempFile(QString::fromLatin1(file.name), file.bytes);
        for (const auto &set : regionSets) {
            SCOPED_TRACE(std::string(file.name) + ", " + set.name);
            const std::unique_ptr<Picture> picture = loadPicture(path, PictureDecode::WhenDrawn, PictureFormats::Extract);
            const Bitmap drawn = drawTextureSource(*picture, std::span<const PixelRect>(set.regions));
            const std::uint64_t need =
                drawnSourceBytes(path, testsupport::bytesOf(file.bytes), w, h, true, std::span<const PixelRect>(set.regions));
            EXPECT_LE(residentBytes(drawn), need);
            const bool progressive = QByteArray(file.name) == "progressive.jpg";
            // Its coefficients, or the buffers of its 32 band decoders, are a large share of so small a picture.
            const bool decoderHeavy = progressive || QByteArray(file.name) == "restarts.jpg";
            if (QByteArray(file.name) == "turned.jpg") {
                EXPECT_GE(need, 2 * whole);
            } else if (!file.drawsRegions) {
                EXPECT_EQ(need, whole);
            } else if (set.small && !decoderHeavy) {
                EXPECT_LT(need, whole * 3 / 4);
            }
            if (progressive) {
                EXPECT_GE(need, std::uint64_t(w) * h * 2) << "the luma coefficients of the frame, 2 bytes each";
            }
        }
    }
}

// Small rectangles from large JPEGs: counted by their regions, eight
// jobs fit a budget that the whole pictures' needs would share among three.
// A group's source is counted once for the union of its jobs' regions.
TEST(DrawnSourceNeed, MoreSmallJobsFitTheBudgetAtOnce)
{
    constexpr int w = 2000, h = 1500;
    const QByteArray jpeg = testsupport::cjpeg(testsupport::patternBitmap(w, h).image(), {});
    std::vector<Job> jobs(8);
    std::vector<std::uint64_t> needs, wholeNeeds;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ExtractRequest &r = jobs[i].request;
        r.source = testsupport::writeTempFile(QStringLiteral("big%1.jpg").arg(i), jpeg);
        r.mode = CaptureMode::RectMode;
        r.presses = {{int(i) * 200, 300}, {int(i) * 200 + 100, 400}};
        const std::uint64_t file = std::uint64_t(QFile(r.source).size());
        needs.push_back(jobMemoryNeed(r));
        wholeNeeds.push_back(std::uint64_t(w) * h * 4 + 2 * file + 100 * 100 * 4 + kMaxJpegBands * kJpegDecoderBytesPerColumn * w);
    }
    const std::uint64_t budget = 3 * wholeNeeds[0] + 1;
    EXPECT_EQ(simulate(wholeNeeds, budget, 8, true), 3);
    EXPECT_EQ(simulate(needs, budget, 8, true), 8);

    // The eight rectangles from one file: less than the whole picture, and
    // no more than their needs alone.
    for (Job &job : jobs)
        job.request.source = jobs[0].request.source;
    const std::uint64_t file = std::uint64_t(QFile(jobs[0].request.source).size());
    const std::uint64_t shared = sharedSourceNeed(jobs);
    EXPECT_LT(shared, std::uint64_t(w) * h * 4 + 2 * file);
    EXPECT_LE(shared, std::accumulate(needs.begin(), needs.end(), std::uint64_t(0)) - 8 * 100 * 100 * 4 - 7 * 2 * file);
    EXPECT_GT(shared, sharedSourceNeed(std::span<const Job>(jobs).first(1)));
}

// PNG, TIFF and WebP headers give the source's size; a TIFF whose
// directory follows its pixels past the first 256 KiB is read whole for it.
TEST(MemoryNeed, PngTiffAndWebpSizesFromTheirFiles)
{
    const auto samples = [](int x, int y) -> testsupport::PixelSamples { return {x % 256, y % 256, 7}; };
    testsupport::TiffLayout large;
    large.compression = 1;
    QImage opaque(2, 2, QImage::Format_ARGB32);
    opaque.fill(qRgb(40, 90, 160));
    testsupport::TiffLayout turned;
    turned.orientation = 8;
    const struct {
        const char *name;
        QByteArray bytes;
        std::uint64_t pixels;
        std::uint64_t decodeBytes = 0; // beside the picture's pixels
    } cases[] = {
        {"need.png", testsupport::pngFile(120, 80, {}, samples), 120 * 80},
        {"need.tif", testsupport::tiffFile(120, 80, {}, samples), 120 * 80},
        {"large.tiff", testsupport::tiffFile(400, 300, large, samples), 400 * 300},
        {"turned.tif", testsupport::tiffFile(120, 80, turned, samples), 120 * 80, 120 * 80 * 4}, // the turned copy
        {"need.webp", testsupport::webpFile(QImage(64, 48, QImage::Format_RGB32), true), 64 * 48,
         64 * 48 * 4}, // libwebp decodes a lossless picture whole
        {"canvas.webp", testsupport::webpFrameOnCanvas(opaque, true, {0, 0}, 8000, 6000),
         8000 * 6000, 2 * 2 * 4}, // a tiny frame on a large canvas: the canvas once
        {"refused.png", QByteArray(100, 'x'), 0},
    };
    ASSERT_GT(cases[2].bytes.size(), 256 * 1024) << "its directory lies past the header's prefix";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExtractRequest request;
        request.source = testsupport::writeTempFile(QString::fromLatin1(c.name), c.bytes);
        request.mode = CaptureMode::RectMode;
        request.presses = {{0, 0}, {10, 10}};
        EXPECT_EQ(jobMemoryNeed(request), c.pixels * 4 + c.decodeBytes + 10 * 10 * 4 + 2 * std::uint64_t(c.bytes.size()));
    }
}

TEST(MemorySizes, BinaryUnits)
{
    const std::pair<const char *, std::uint64_t> good[] = {
        {"2G", 2 * GiB}, {"512M", 512 * MiB}, {"512m", 512 * MiB}, {"64K", 64 * 1024}, {"1T", 1024 * GiB},
        {"1.5G", 3 * GiB / 2}, {"65536", 65536}, {"2GiB", 2 * GiB}, {"300MB", 300 * MiB},
    };
    for (const auto &[text, bytes] : good)
        EXPECT_EQ(parseMemorySize(QByteArray(text)), std::optional(bytes)) << text;
    for (const char *bad : {"", "0", "0M", "-1G", "2X", "G", "1.G", " 2G", "2 G", "99999999999T"})
        EXPECT_EQ(parseMemorySize(QByteArray(bad)), std::nullopt) << bad;
}

TEST(MemorySizes, CgroupLimitIsTheTightestOnTheWay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    const auto write = [&](const std::filesystem::path &relative, const std::string &text) {
        std::filesystem::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    };
    EXPECT_EQ(cgroupMemoryLimit(root), std::nullopt);

    write("proc/self/cgroup", "0::/user.slice/job\n");
    write("sys/fs/cgroup/user.slice/job/memory.max", "max\n");
    EXPECT_EQ(cgroupMemoryLimit(root), std::nullopt);
    write("sys/fs/cgroup/user.slice/memory.max", "8589934592\n");
    EXPECT_EQ(cgroupMemoryLimit(root), std::optional(8 * GiB));
    write("sys/fs/cgroup/user.slice/job/memory.max", "1073741824\n");
    EXPECT_EQ(cgroupMemoryLimit(root), std::optional(GiB));

    write("proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/docker/abc\n");
    write("sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n"); // no limit
    EXPECT_EQ(cgroupMemoryLimit(root), std::nullopt);
    write("sys/fs/cgroup/memory/docker/memory.limit_in_bytes", "536870912\n");
    EXPECT_EQ(cgroupMemoryLimit(root), std::optional(512 * MiB));

    EXPECT_GT(defaultMemoryBudget(), 0u);
}

} // namespace
