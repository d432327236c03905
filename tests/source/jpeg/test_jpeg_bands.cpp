// A JPEG picture decoded in bands at once against the same picture decoded
// in one: every pixel the same, the same failures, for every kind of file
// that may be split and band edges on and off MCU rows.
#include "source/jpeg/jpeg_bands.h"
#include "source/jpeg/jpeg_decode.h"

#include "core/worker_pool.h"
#include "support/jpeg_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using testsupport::bytesOf;
using testsupport::cjpeg;
using testsupport::compressCmyk;
using testsupport::failureOf;

// The same noise for every test of this file.
QImage detailedImage(int width, int height)
{
    return testsupport::detailedImage(width, height, 12345u);
}

// Decoded into an image filled first, so that a row left out shows.
QImage decodedWith(const QByteArray &jpeg, WorkerPool &pool, std::vector<int> starts, JpegDecodeWork *work = nullptr)
{
    const JpegFrameSize frame = readJpegFrameSize(bytesOf(jpeg));
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    decodeJpegInto(bytesOf(jpeg), kSourceJpegOptions, image, work, nullptr, JpegDecodeSplit{&pool, std::move(starts)});
    return image;
}

struct SplitFile {
    const char *name;
    QByteArray jpeg;
    bool splits; // else it always decodes in one band
};

std::vector<SplitFile> splitFiles()
{
    // 203 x 157: neither a multiple of 8 nor of 16.
    const QImage image = detailedImage(203, 157);
    QByteArray cut = cjpeg(image, {});
    cut.truncate(cut.size() * 3 / 5);
    QByteArray corrupt = cjpeg(image, {"-sample", "2x1"});
    for (qsizetype i = corrupt.size() / 3; i < corrupt.size() - 10; i += 997)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    return {
        {"4:2:0", cjpeg(image, {}), true},
        {"4:2:2", cjpeg(image, {"-sample", "2x1"}), true},
        {"4:4:4", cjpeg(image, {"-sample", "1x1"}), true},
        {"4:4:0", cjpeg(image, {"-sample", "1x2"}), true},
        {"4:1:1", cjpeg(image, {"-sample", "4x1"}), true},
        {"grey", cjpeg(image, {"-grayscale"}), true},
        {"RGB JPEG", cjpeg(image, {"-rgb"}), true},
        {"CMYK", compressCmyk(image, JCS_CMYK, true), true},
        {"restart every MCU row", cjpeg(image, {"-restart", "1"}), true},
        {"restart every 5 MCUs, 4:2:2", cjpeg(image, {"-sample", "2x1", "-restart", "5B"}), true},
        {"arithmetic", cjpeg(image, {"-arithmetic"}), true},
        {"optimized quality 100", cjpeg(image, {"-optimize", "-quality", "100"}), true},
        {"data cut short", cut, true},
        {"corrupt entropy data", corrupt, true},
        {"progressive", cjpeg(image, {"-progressive"}), false},
        {"2x2 luma over 2x1 chroma", cjpeg(image, {"-sample", "2x2,2x1,2x1"}), true},
        {"1x4 luma: 32-row MCUs", cjpeg(image, {"-sample", "1x4"}), false},
    };
}

TEST(JpegBands, EveryBandGivesTheRowsOfTheWholeDecode)
{
    // Starts on MCU rows (8 and 16 rows) and off them, down to one row.
    const std::vector<std::vector<int>> startSets = {
        {0, 16},      {0, 48, 96, 144}, {0, 8, 16, 24, 32}, {0, 1},
        {0, 7, 9},    {0, 37, 101},     {0, 156},           {0, 17, 18, 19, 150},
    };
    WorkerPool one(1);
    WorkerPool three(3);
    for (const SplitFile &file : splitFiles()) {
        SCOPED_TRACE(file.name);
        ASSERT_FALSE(file.jpeg.isEmpty());
        const QImage whole = decodedWith(file.jpeg, one, {0});
        ASSERT_EQ(whole.size(), QSize(203, 157));
        for (const std::vector<int> &starts : startSets)
            for (WorkerPool *pool : {&one, &three}) {
                SCOPED_TRACE(testing::Message() << "starts from " << starts[1] << ", " << starts.size() << " bands, "
                                                << pool->threadCount() << " threads");
                JpegDecodeWork work;
                EXPECT_TRUE(decodedWith(file.jpeg, *pool, starts, &work) == whole);
                EXPECT_EQ(work.bands, file.splits ? int(starts.size()) : 1);
                if (pool == &one) {
                    EXPECT_EQ(work.decoders, 1) << "with no thread free, one decompressor goes down the bands";
                }
                EXPECT_GE(work.decoders, 1);
                EXPECT_LE(work.decoders, work.bands);
            }
    }
}

TEST(JpegBands, ScanBlocksAreCountedOnceAsInOneBand)
{
    WorkerPool three(3);
    const QByteArray jpeg = cjpeg(detailedImage(203, 157), {});
    JpegDecodeWork whole, banded;
    decodedWith(jpeg, three, {0}, &whole);
    decodedWith(jpeg, three, {0, 48, 96}, &banded);
    // 4:2:0, 203 x 157: 26 x 20 luma blocks and 13 x 10 of each chroma.
    EXPECT_EQ(whole.scanBlocks, 26 * 20 + 2 * 13 * 10);
    EXPECT_EQ(banded.scanBlocks, whole.scanBlocks);
}

TEST(JpegBands, AFailureAfterTheScanIsTheSameAndLeavesTheSameRows)
{
    // A Huffman table of no codes in place of the end marker: the decoder
    // refuses it after the last row.
    QByteArray jpeg = cjpeg(detailedImage(203, 157), {});
    ASSERT_EQ(jpeg.right(2), QByteArray("\xFF\xD9", 2));
    jpeg.chop(2);
    jpeg.append(testsupport::raw({0xFF, 0xC4, 0x00, 0x03, 0x77, 0xFF, 0xD9}));
    WorkerPool three(3);
    const auto attempt = [&](std::vector<int> starts, QString &failure) {
        QImage image(203, 157, QImage::Format_RGB32);
        image.fill(qRgb(1, 2, 3));
        failure = failureOf([&] {
            decodeJpegInto(bytesOf(jpeg), kSourceJpegOptions, image, nullptr, nullptr,
                           JpegDecodeSplit{&three, std::move(starts)});
        });
        return image;
    };
    QString wholeFailure, bandFailure;
    const QImage whole = attempt({0}, wholeFailure);
    const QImage banded = attempt({0, 40, 100}, bandFailure);
    EXPECT_TRUE(wholeFailure.startsWith("JPEG error #")) << wholeFailure.toStdString();
    EXPECT_EQ(bandFailure, wholeFailure);
    EXPECT_TRUE(banded == whole);
}

TEST(JpegBands, LargePicturesSplitOnTheSharedPool)
{
    // 1024 x 768: above the size threshold, three bands' worth of rows.
    const QByteArray jpeg = cjpeg(detailedImage(1024, 768), {"-quality", "95"});
    WorkerPool one(1);
    const QImage whole = decodedWith(jpeg, one, {0});
    JpegDecodeWork work;
    const QImage planned = decodeJpeg(bytesOf(jpeg), kSourceJpegOptions, &work);
    EXPECT_TRUE(planned == whole);
    EXPECT_EQ(work.bands > 1, WorkerPool::shared().threadCount() > 1);
    EXPECT_LE(work.bands, 768 / kMinRowsPerBand);
}

TEST(JpegBandPlan, BandsStartOnRowStepsAndFinishTogether)
{
    const JpegBandShape shapes[] = {
        {6000, 4000, 6000 * 4000 * 3 / 2, 24'000'000}, // noise at quality 95
        {6000, 4000, 6000 * 4000 * 3 / 2, 2'000'000},  // a smooth photo
        {1024, 768, 1024 * 768 * 3, 300'000},
        {800, 800, 800 * 800, 50'000},
    };
    for (const JpegBandShape &shape : shapes)
        for (int threads = 1; threads <= 16; ++threads) {
            SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", " << shape.dataBytes
                                            << " bytes, " << threads << " threads");
            const std::vector<int> starts = planJpegBands(shape, threads);
            ASSERT_FALSE(starts.empty());
            EXPECT_EQ(starts.front(), 0);
            EXPECT_LE(int(starts.size()), std::min(threads, kMaxJpegBands));
            EXPECT_EQ(starts.size() > 1, threads > 1);
            for (std::size_t k = 1; k < starts.size(); ++k) {
                EXPECT_GT(starts[k], starts[k - 1]);
                EXPECT_EQ(starts[k] % kJpegBandRowStep, 0);
                EXPECT_LT(starts[k], shape.height);
            }
            // Band k costs share * (its first row) + (its rows): all within
            // one row step of each other.
            const double share = jpegEntropyShare(shape);
            double fastest = 1e9, slowest = 0;
            for (std::size_t k = 0; k < starts.size(); ++k) {
                const int end = k + 1 < starts.size() ? starts[k + 1] : shape.height;
                const double cost = share * starts[k] + (end - starts[k]);
                fastest = std::min(fastest, cost);
                slowest = std::max(slowest, cost);
            }
            EXPECT_LE(slowest - fastest, 2 * kJpegBandRowStep);
        }
}

TEST(JpegBandPlan, SmallPicturesAndOneThreadKeepOneBand)
{
    EXPECT_EQ(planJpegBands({6000, 4000, 36'000'000, 24'000'000}, 1), std::vector<int>{0});
    EXPECT_EQ(planJpegBands({700, 700, 735'000, 100'000}, 8), std::vector<int>{0}) << "0.49 Mpx";
    EXPECT_EQ(planJpegBands({2000, 500, 1'500'000, 1'000'000}, 8), std::vector<int>{0}) << "500 rows";
}

TEST(JpegBandPlan, EntropyShareGrowsWithTheBytesPerSample)
{
    double last = 0;
    for (const std::int64_t bytes : {100'000, 1'000'000, 5'000'000, 24'000'000}) {
        const double share = jpegEntropyShare({6000, 4000, 36'000'000, bytes});
        EXPECT_GT(share, last);
        EXPECT_LT(share, 1);
        last = share;
    }
}

} // namespace

TEST(JpegRowCost, RowsPassedOverCostTheEntropyShareAlone)
{
    const JpegRowCost cost{0.4, 100, {{200, 300}, {500, 520}}, 0.5};
    const double decodedRow = 0.4 + 0.6 * 0.5;
    const struct {
        int from, to;
        double expected;
    } cases[] = {
        {0, 100, 0.4 * 100},                    // above the top
        {100, 200, decodedRow * 100},           // decoded
        {200, 300, 0.4 * 100},                  // a gap
        {50, 250, 0.4 * 100 + decodedRow * 100}, // across the top into a gap
        {0, 600, 0.4 * 220 + decodedRow * 380}, // everything
        {300, 300, 0},
        {310, 300, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(cost.between(c.from, c.to), c.expected, 1e-9) << c.from << " to " << c.to;
    EXPECT_TRUE(cost.inGap(200));
    EXPECT_TRUE(cost.inGap(299));
    EXPECT_FALSE(cost.inGap(300));
    EXPECT_FALSE(cost.inGap(199));
    // Without a top, gaps or crop every row costs a whole row, as the whole
    // picture's plan counts them.
    EXPECT_NEAR((JpegRowCost{0.4, 0, {}, 1}).between(16, 1616), 1600, 1e-9);
}

// The 40 rectangles of a job list from one 6000 x 4000 q95 photo: five rows
// of rectangles 400 rows high, 350 rows apart, across 90 % of the columns.
const JpegBandShape kListPhoto{6000, 4000, 6000 * 4000 * 3 / 2, 10'800'000};
const JpegRowCost kListRows{jpegEntropyShare(kListPhoto), 100,
                            {{500, 850}, {1250, 1600}, {2000, 2350}, {2750, 3100}}, 0.9};

TEST(JpegRegionBandPlan, BandsStartAtTheTopAndOnRowStepsOutsideTheGaps)
{
    const struct {
        const char *name;
        JpegRowCost cost;
        int end;
    } cases[] = {
        {"five rows of rectangles", kListRows, 3500},
        {"two regions far apart", {kListRows.share, 0, {{600, 3200}}, 1}, 4000},
        {"the lower half", {kListRows.share, 2000, {}, 1}, 4000},
        {"a wide band of rows in the middle", {kListRows.share, 1000, {}, 0.5}, 3000},
        {"the whole picture", {kListRows.share, 0, {}, 1}, 4000},
    };
    for (const auto &c : cases)
        for (int threads = 1; threads <= 16; ++threads) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            const std::vector<int> starts = planJpegRegionBands(kListPhoto, c.cost, c.end, threads);
            ASSERT_FALSE(starts.empty());
            EXPECT_EQ(starts.front(), c.cost.top);
            EXPECT_LE(int(starts.size()), std::min(threads, kMaxJpegBands));
            for (std::size_t k = 1; k < starts.size(); ++k) {
                EXPECT_GT(starts[k], starts[k - 1]);
                EXPECT_EQ(starts[k] % kJpegBandRowStep, 0);
                EXPECT_LT(starts[k], c.end);
                EXPECT_FALSE(c.cost.inGap(starts[k])) << starts[k];
            }
            // Each band reaches its first row sooner than the band above
            // would, with its own rows to decode first.
            for (std::size_t k = 1; k < starts.size(); ++k)
                EXPECT_LT(c.cost.share * starts[k], c.cost.share * starts[k - 1] + c.cost.between(starts[k - 1], starts[k]));
        }
}

TEST(JpegRegionBandPlan, ABandIsAddedOnlyWhereItSavesEnoughOfWhatItsPassCosts)
{
    // The list's rows: a second band saves about a fifth of the time for
    // half a decode more of CPU; a third would save some 4 % for as much
    // again, and is left out. The same rows without the gaps, all decoded,
    // give a third band more to gain.
    EXPECT_EQ(planJpegRegionBands(kListPhoto, kListRows, 3500, 15).size(), 2u);
    const JpegRowCost noGaps{kListRows.share, 100, {}, 0.9};
    EXPECT_EQ(planJpegRegionBands(kListPhoto, noGaps, 3500, 15).size(), 3u);
    // A 600 x 400 rectangle 1800 rows down: whatever would decode its rows
    // beside the first band passes over nearly all the rows above it again.
    EXPECT_EQ(planJpegRegionBands(kListPhoto, {kListRows.share, 1800, {}, 0.12}, 2200, 15), std::vector<int>{1800});
    // One thread, too few rows, too few pixels: one band.
    EXPECT_EQ(planJpegRegionBands(kListPhoto, kListRows, 3500, 1), std::vector<int>{100});
    EXPECT_EQ(planJpegRegionBands(kListPhoto, {kListRows.share, 1000, {}, 1}, 1500, 15), std::vector<int>{1000});
    EXPECT_EQ(planJpegRegionBands(kListPhoto, {kListRows.share, 0, {}, 0.02}, 4000, 15), std::vector<int>{0});
}

TEST(JpegRegionBandPlan, PlannedBandsOfSeveralRegionsGiveTheWholeDecodesPixels)
{
    // 1024 x 1536: two regions with 700 rows between them, split as planned
    // on four threads; each region's pixels are those of the whole decode.
    const QByteArray jpeg = cjpeg(detailedImage(1024, 1536), {"-quality", "95"});
    WorkerPool one(1);
    WorkerPool four(4);
    const QImage whole = decodedWith(jpeg, one, {0});
    const std::vector<PixelRect> regions{{0, 0, 1024, 420}, {0, 1120, 1024, 1536}};
    QImage part(1024, 1536, QImage::Format_RGB32);
    part.fill(qRgb(1, 2, 3));
    JpegDecodeWork work;
    decodeJpegRegionsInto(bytesOf(jpeg), kSourceJpegOptions, regions, part, &work, nullptr, JpegDecodeSplit{&four, {}});
    for (const PixelRect &r : regions)
        EXPECT_TRUE(part.copy(r.left, r.top, r.width(), r.height()) == whole.copy(r.left, r.top, r.width(), r.height()));
    EXPECT_GT(work.bands, 1);
    EXPECT_LE(work.decoders, work.bands);
}
