// A baseline JPEG picture with restart markers decoded in bands that each
// start at a marker, against the same picture decoded in one band: every
// pixel and every failure the same, for every kind of file, region and
// damage; the rows above a region not entropy-decoded at all.
#include "source/jpeg/jpeg_bands.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_restart_index.h"
#include "source/jpeg/jpeg_restart_plan.h"

#include "core/worker_pool.h"
#include "support/jpeg_band_attempts.h"
#include "support/jpeg_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using testsupport::bytesOf;
using testsupport::cjpeg;
using testsupport::samePixels;
using Attempt = testsupport::JpegAttempt;

constexpr QRgb kUnwritten = testsupport::kUnwrittenJpegPixel;
const QString kNoFailure = QStringLiteral("(no failure)");
// Neither a multiple of 8 nor of 16; tall enough for several stretches of
// eight restart intervals at one a row.
constexpr int kWidth = 203, kHeight = 701;

QImage detailedImage()
{
    return testsupport::detailedImage(kWidth, kHeight, 4242u);
}

// Decoded into an image of a colour no decode gives: whole, or for `regions`.
Attempt decoded(const QByteArray &jpeg, const JpegDecodeSplit &split, std::span<const PixelRect> regions = {})
{
    return testsupport::decodedJpeg(jpeg, kWidth, kHeight, split, regions);
}

// The one-band decode, the reference.
Attempt oneBand(const QByteArray &jpeg)
{
    return testsupport::oneBandJpeg(jpeg, kWidth, kHeight);
}

// Offsets of the 0xFF of each restart marker after the first scan header.
std::vector<qsizetype> restartMarkers(const QByteArray &jpeg)
{
    std::vector<qsizetype> at;
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    for (qsizetype i = sos + 2; sos > 0 && i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) >= 0xD0 && uchar(jpeg[i + 1]) <= 0xD7)
            at.push_back(i);
    return at;
}

QByteArray restartInRows(const QImage &image, J_COLOR_SPACE stored)
{
    return testsupport::compressCmyk(image, stored, true, [](jpeg_compress_struct &c) { c.restart_in_rows = 1; });
}

TEST(JpegRestarts, EveryKindDecodesFromItsMarkersAsInOneBand)
{
    const QImage image = detailedImage();
    const struct {
        const char *name;
        QByteArray jpeg;
        bool atRestarts; // else it decodes as without markers
    } cases[] = {
        {"4:2:0, a restart every MCU row", cjpeg(image, {"-restart", "1"}), true},
        {"4:2:2", cjpeg(image, {"-sample", "2x1", "-restart", "1"}), true},
        {"4:4:4", cjpeg(image, {"-sample", "1x1", "-restart", "1"}), true},
        {"4:4:0", cjpeg(image, {"-sample", "1x2", "-restart", "1"}), true},
        {"4:1:1", cjpeg(image, {"-sample", "4x1", "-restart", "1"}), true},
        {"2x2 luma over 2x1 chroma", cjpeg(image, {"-sample", "2x2,2x1,2x1", "-restart", "1"}), true},
        {"grey", cjpeg(image, {"-grayscale", "-restart", "1"}), true},
        {"grey of 2x2 sampling: two MCU rows an iMCU row", cjpeg(image, {"-grayscale", "-sample", "2x2", "-restart", "1"}),
         true},
        {"RGB JPEG, a restart every two rows", cjpeg(image, {"-rgb", "-restart", "2"}), true},
        {"CMYK", restartInRows(image, JCS_CMYK), true},
        {"YCCK", restartInRows(image, JCS_YCCK), true},
        {"optimized quality 100", cjpeg(image, {"-optimize", "-quality", "100", "-restart", "1"}), true},
        {"every 3 MCUs, off the rows: a stretch every 3 MCU rows", cjpeg(image, {"-restart", "3B"}), true},
        {"every 5 MCUs, 4:4:4: every 5 MCU rows", cjpeg(image, {"-sample", "1x1", "-restart", "5B"}), true},
        {"every 20 MCUs, 4:4:4: every 10 MCU rows", cjpeg(image, {"-sample", "1x1", "-restart", "20B"}), true},
        {"every MCU: every MCU row", cjpeg(image, {"-restart", "1B"}), true},
        {"every 8 MCU rows", cjpeg(image, {"-restart", "8"}), true},
        {"every 45 MCU rows: more than the picture", cjpeg(image, {"-restart", "45"}), false},
        {"arithmetic", cjpeg(image, {"-arithmetic", "-restart", "1"}), false},
        {"progressive", cjpeg(image, {"-progressive", "-restart", "1"}), false},
        {"no restart markers", cjpeg(image, {}), false},
    };
    WorkerPool one(1);
    WorkerPool three(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt whole = oneBand(c.jpeg);
        ASSERT_EQ(whole.failure, kNoFailure);
        for (WorkerPool *pool : {&one, &three}) {
            SCOPED_TRACE(pool->threadCount());
            const Attempt split = decoded(c.jpeg, {pool, {}, JpegRestartSplit::EveryPoint});
            EXPECT_EQ(split.failure, kNoFailure);
            EXPECT_TRUE(split.image == whole.image);
            EXPECT_EQ(split.work.atRestarts, c.atRestarts);
            if (c.atRestarts) {
                EXPECT_GT(split.work.bands, 1);
                EXPECT_EQ(split.work.decoders, split.work.bands);
                EXPECT_EQ(split.work.scanBlocks, whole.work.scanBlocks) << "the frame's blocks, once";
            }
        }
    }
}

TEST(JpegRestarts, DecoderSettingsGiveTheOneBandsPixels)
{
    const QByteArray jpeg = cjpeg(detailedImage(), {"-restart", "1"});
    const struct {
        const char *name;
        JpegOptions options;
        bool atRestarts; // else one band, as the bands of jpeg_bands.h
    } cases[] = {
        {"grey from colour", {.grey = true}, true},
        {"float DCT", {.dctMethod = JpegDctMethod::Float}, true},
        {"fast integer DCT", {.dctMethod = JpegDctMethod::FastInteger}, true},
        {"no block smoothing", {.blockSmoothing = false}, true},
        {"half size", {.scale = JpegScale::Half}, false},
        {"a palette", {.fullColour = false}, false},
    };
    WorkerPool one(1);
    WorkerPool three(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Into a new image: a reduced size gives a smaller one.
        JpegDecodeWork work;
        const QImage whole = decodeJpeg(bytesOf(jpeg), c.options, nullptr, nullptr, {&one, {0}});
        const QImage split =
            decodeJpeg(bytesOf(jpeg), c.options, &work, nullptr, {&three, {}, JpegRestartSplit::EveryPoint});
        ASSERT_FALSE(whole.isNull());
        EXPECT_TRUE(split == whole);
        EXPECT_EQ(work.atRestarts, c.atRestarts);
    }
}

TEST(JpegRestarts, RegionsGiveTheWholeDecodesPixels)
{
    const QImage image = detailedImage();
    const struct {
        const char *name;
        QByteArray jpeg;
    } files[] = {
        {"4:2:0", cjpeg(image, {"-restart", "1"})},
        {"4:4:4", cjpeg(image, {"-sample", "1x1", "-restart", "1"})},
        {"4:4:0", cjpeg(image, {"-sample", "1x2", "-restart", "1"})},
        {"grey", cjpeg(image, {"-grayscale", "-restart", "1"})},
        {"CMYK", restartInRows(image, JCS_CMYK)},
    };
    const struct {
        const char *name;
        std::vector<PixelRect> regions;
        bool planned, everyPoint; // decoded from restart markers
    } regionCases[] = {
        // A small picture's rows are planned as one band, from a stretch
        // below the top when the region begins below one.
        {"middle, off every grid", {{37, 301, 118, 399}}, true, true},
        {"just below a stretch's first row", {{0, 145, kWidth, 150}}, true, true},
        {"top edge", {{10, 0, 60, 40}}, false, true},
        {"bottom edge", {{30, 690, 120, kHeight}}, true, true},
        {"one pixel", {{101, 477, 102, 478}}, true, true},
        {"right columns over several stretches", {{181, 40, kWidth, 600}}, true, true},
        {"two regions, rows between them passed over", {{10, 20, 60, 40}, {150, 520, 190, 560}}, true, true},
        {"the whole picture", {{0, 0, kWidth, kHeight}}, false, true},
    };
    WorkerPool three(3);
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const Attempt whole = oneBand(file.jpeg);
        for (const auto &r : regionCases)
            for (const JpegRestartSplit how : {JpegRestartSplit::Planned, JpegRestartSplit::EveryPoint}) {
                const bool planned = how == JpegRestartSplit::Planned;
                SCOPED_TRACE(testing::Message() << r.name << (planned ? ", planned" : ", every point"));
                const Attempt part = decoded(file.jpeg, {&three, {}, how}, r.regions);
                ASSERT_EQ(part.failure, kNoFailure);
                for (const PixelRect &region : r.regions)
                    EXPECT_TRUE(samePixels(part.image, whole.image, region));
                EXPECT_EQ(part.work.atRestarts, planned ? r.planned : r.everyPoint);
            }
        // The rows between two regions are not written.
        const std::vector<PixelRect> two{{10, 20, 60, 40}, {150, 520, 190, 560}};
        const Attempt part = decoded(file.jpeg, {&three, {}}, two);
        for (int y = 40 + 16; y < 520 - 16; ++y)
            ASSERT_EQ(part.image.pixel(100, y), kUnwritten) << "row " << y;
    }
}

TEST(JpegRestarts, RowsAboveARegionAreNotEntropyDecoded)
{
    const QByteArray jpeg = cjpeg(detailedImage(), {"-restart", "1"});
    const std::vector<qsizetype> markers = restartMarkers(jpeg);
    ASSERT_EQ(markers.size(), std::size_t((kHeight + 15) / 16 - 1));
    const qsizetype scanStart = jpeg.indexOf(QByteArray("\xFF\xDA", 2)) + 14; // 3 components
    const double scanBytes = double(jpeg.size() - scanStart);
    WorkerPool three(3);
    const PixelRect region{20, 600, 180, 640};
    const Attempt planned = decoded(jpeg, {&three, {}}, {&region, 1});
    const Attempt today = decoded(jpeg, {&three, {}, JpegRestartSplit::Never}, {&region, 1});
    EXPECT_TRUE(planned.work.atRestarts);
    EXPECT_FALSE(today.work.atRestarts);
    // Row 600 needs iMCU row 36 from row 576, whose data starts after
    // marker 36, and a region decode reads no further than row 656.
    EXPECT_LE(planned.work.scanBytesRead, markers[41] - markers[35]);
    EXPECT_GE(today.work.scanBytesRead, markers[36] - scanStart);
    EXPECT_LT(planned.work.scanBytesRead, 0.15 * scanBytes);
    // The whole picture in bands at every stretch (from row 32 on, every
    // iMCU row) reads every byte of the scan, and at each of the 42 seams
    // two iMCU rows more (of 44).
    const Attempt every = decoded(jpeg, {&three, {}, JpegRestartSplit::EveryPoint});
    EXPECT_EQ(every.work.bands, 43);
    EXPECT_GE(double(every.work.scanBytesRead), scanBytes - 2);
    EXPECT_LT(double(every.work.scanBytesRead), 3 * scanBytes);
}

// `jpeg` with `count` bytes at `at` replaced by `with`.
QByteArray spliced(QByteArray jpeg, qsizetype at, qsizetype count, const QByteArray &with)
{
    return jpeg.replace(at, count, with);
}

TEST(JpegRestarts, DamagedFilesDecodeAsInOneBand)
{
    const QByteArray clean = cjpeg(detailedImage(), {"-restart", "1"});
    const std::vector<qsizetype> m = restartMarkers(clean);
    ASSERT_EQ(m.size(), 43u);
    QByteArray corrupt = clean; // entropy data between markers 20 and 21, no marker made
    for (qsizetype i = m[20] + 2; i < m[21]; i += 5)
        if (uchar(corrupt[i]) != 0xFF && uchar(corrupt[i - 1]) != 0xFF && (uchar(corrupt[i]) ^ 0x5A) != 0xFF)
            corrupt[i] = char(corrupt[i] ^ 0x5A);
    const QByteArray badTable = testsupport::raw({0xFF, 0xC4, 0x00, 0x03, 0x77, 0xFF, 0xD9});
    const char renumbered[] = {char(0xFF), char(0xD0 + (uchar(clean[m[20] + 1]) - 0xD0 + 3) % 8)};
    const struct {
        const char *name;
        QByteArray jpeg;
        bool atRestarts; // else it decodes as today, from the start of the scan
    } cases[] = {
        {"a marker renumbered", spliced(clean, m[20], 2, QByteArray(renumbered, 2)), false},
        {"a marker missing", spliced(clean, m[20], 2, {}), false},
        {"a table marker inside the data", spliced(clean, m[20] - 40, 0, QByteArray("\xFF\xC4", 2)), false},
        {"cut short in a middle band", clean.left(m[20] + 100), false},
        {"cut short just after a marker", clean.left(m[30] + 2), false},
        {"extra bytes before a marker", spliced(clean, m[20], 0, testsupport::raw({0x12, 0x34, 0x00, 0x56})), true},
        {"fill bytes before a marker", spliced(clean, m[20], 0, testsupport::raw({0xFF, 0xFF, 0xFF})), true},
        {"corrupt entropy data in a middle band", corrupt, true},
        {"cut short in the last band", clean.left(m[42] + 30), true},
        {"a bad table after the data", spliced(clean, clean.size() - 2, 2, badTable), true},
    };
    WorkerPool three(3);
    const PixelRect bottom{10, 600, 190, kHeight};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt whole = oneBand(c.jpeg);
        const Attempt split = decoded(c.jpeg, {&three, {}, JpegRestartSplit::EveryPoint});
        EXPECT_EQ(split.failure, whole.failure);
        EXPECT_TRUE(split.image == whole.image);
        EXPECT_EQ(split.work.atRestarts, c.atRestarts);
        // A region reaching the last row fails as the whole decode does.
        const Attempt part = decoded(c.jpeg, {&three, {}}, {&bottom, 1});
        EXPECT_EQ(part.failure, whole.failure);
        EXPECT_TRUE(samePixels(part.image, whole.image, bottom));
        EXPECT_EQ(part.work.atRestarts, c.atRestarts);
    }
}

TEST(JpegRestarts, BytesChangedAnywhereDecodeAsInOneBand)
{
    // Bytes of the header and of the data set to values a marker is made
    // of, at random: whatever the split makes of it, it is the one band's.
    const QByteArray clean = cjpeg(detailedImage(), {"-restart", "1"});
    const std::vector<qsizetype> m = restartMarkers(clean);
    WorkerPool three(3);
    std::uint32_t state = 99;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    const int values[] = {0xFF, 0x00, 0xD0, 0xD3, 0xD7, 0xD9, 0xC4, 0xDD, 0x01};
    int split = 0; // rounds the split took: the damage is seen both ways
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray jpeg = clean;
        for (int k = 0; k < 3; ++k) {
            // Mostly about the markers; a few in the header.
            const qsizetype at = round % 10 == 0 ? qsizetype(next(std::uint32_t(m.front())))
                                                 : m[next(std::uint32_t(m.size()))] + qsizetype(next(5)) - 2;
            jpeg[at] = char(values[next(std::size(values))]);
        }
        SCOPED_TRACE(round);
        const Attempt whole = oneBand(jpeg);
        const Attempt atMarkers = decoded(jpeg, {&three, {}, JpegRestartSplit::EveryPoint});
        EXPECT_EQ(atMarkers.failure, whole.failure);
        EXPECT_TRUE(atMarkers.image == whole.image);
        split += atMarkers.work.atRestarts ? 1 : 0;
    }
    EXPECT_GT(split, 0);
    EXPECT_LT(split, kRounds);
}

TEST(JpegRestartPlan, BandsFollowOnAndStartWhereTheirDataGivesThem)
{
    // A 6000 x 4000 4:2:0 picture with a restart every 8 MCU rows: stretches
    // every 8 iMCU rows (128 rows).
    const JpegRestartLayout layout{6000, 4000, 16, 1, 8, 1, 375 * 8, 375};
    const std::vector<std::pair<int, int>> gaps{{1000, 2500}};
    const struct {
        int top, end;
        bool withGap;
    } spans[] = {{0, 4000, false}, {517, 3900, false}, {0, 4000, true}, {3990, 4000, false}, {0, 100, false}};
    for (const auto &span : spans)
        for (const JpegRestartSplit how : {JpegRestartSplit::Planned, JpegRestartSplit::EveryPoint})
            for (const int threads : {1, 2, 15, 64}) {
                SCOPED_TRACE(testing::Message() << span.top << " - " << span.end << (span.withGap ? " with a gap" : "")
                                                << ", " << threads << " threads, " << int(how));
                const std::span<const std::pair<int, int>> g =
                    span.withGap ? std::span<const std::pair<int, int>>(gaps) : std::span<const std::pair<int, int>>{};
                const std::vector<JpegRestartBand> bands = planRestartBands(layout, span.top, span.end, g, threads, how);
                ASSERT_FALSE(bands.empty());
                EXPECT_EQ(bands.front().first, span.top);
                EXPECT_EQ(bands.back().end, span.end);
                if (how == JpegRestartSplit::Planned) {
                    EXPECT_LE(int(bands.size()), std::min(threads, kMaxRestartBands) + (span.withGap ? 1 : 0));
                    // Bands of the same number of 128-row stretches, as few as
                    // make the longest no longer.
                    int stretches = 1;
                    for (int row = 16; row < span.end; row += 128)
                        stretches += row > span.top ? 1 : 0;
                    const int most = std::min({threads, kMaxRestartBands, (span.end - span.top) / kMinRowsPerBand});
                    if (!span.withGap && most > 1) {
                        const int each = (stretches + most - 1) / most;
                        EXPECT_EQ(int(bands.size()), (stretches + each - 1) / each);
                        for (const JpegRestartBand &b : bands)
                            EXPECT_LE(b.end - b.first, each * 128 + 16) << "the first stretch has the context rows too";
                    }
                }
                for (std::size_t k = 0; k < bands.size(); ++k) {
                    const JpegRestartBand &b = bands[k];
                    EXPECT_LT(b.first, b.end);
                    // Its data starts at or above the iMCU row above its first row.
                    const int dataRow = b.point * 8 * 16;
                    EXPECT_LE(dataRow, std::max(0, (b.first / 16 - 1) * 16));
                    EXPECT_GT(dataRow + 8 * 16, (b.first / 16 - 1) * 16) << "the last such start";
                    if (k > 0) {
                        const bool pastGap =
                            span.withGap && b.first == gaps[0].second && bands[k - 1].end == gaps[0].first;
                        EXPECT_TRUE(b.first == bands[k - 1].end || pastGap);
                        if (!pastGap) {
                            EXPECT_EQ(b.first % 128, 16) << "just past a stretch's start";
                        }
                    }
                    if (span.withGap) {
                        EXPECT_FALSE(b.first < gaps[0].second && b.end > gaps[0].first) << "a band with rows of the gap";
                    }
                }
            }
    EXPECT_TRUE(planRestartBands(layout, 0, 4000, {}, 8, JpegRestartSplit::Never).empty());
}

TEST(JpegRestartIndex, MarkersAreFoundInTurnOrNotAtAll)
{
    // Entropy-coded data from offset 2 (after two bytes of header), restart
    // points every 2 markers.
    const auto data = [](std::initializer_list<int> bytes) { return testsupport::raw(bytes); };
    const struct {
        const char *name;
        QByteArray bytes;
        int lastPoint;
        std::vector<std::size_t> points; // empty: none
    } cases[] = {
        {"in turn", data({0, 0, 1, 0xFF, 0xD0, 2, 0xFF, 0xD1, 3, 0xFF, 0xD2, 4, 0xFF, 0xD3, 5, 0xFF, 0xD9}), 2,
         {2, 8, 14}},
        {"stuffed zeros and fill bytes", data({0, 0, 0xFF, 0, 0xFF, 0xD0, 0xFF, 0xFF, 0xFF, 0xD1, 9, 0xFF, 0xD9}), 1,
         {2, 10}},
        {"no further than the last point", data({0, 0, 1, 0xFF, 0xD0, 2, 0xFF, 0xD1, 3, 0xFF, 0xD5}), 1, {2, 8}},
        {"a marker out of turn", data({0, 0, 1, 0xFF, 0xD0, 2, 0xFF, 0xD2, 3, 0xFF, 0xD3, 0xFF, 0xD9}), 1, {}},
        {"another marker first", data({0, 0, 1, 0xFF, 0xD0, 2, 0xFF, 0xC4, 3, 0xFF, 0xD1, 0xFF, 0xD9}), 1, {}},
        {"the data ends first", data({0, 0, 1, 0xFF, 0xD0, 2, 0xFF}), 1, {}},
        {"a point too many to index", data({0, 0, 0xFF, 0xD9}), int(kMaxIndexedRestartPoints), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = indexRestartPoints(bytesOf(c.bytes), 2, 2, c.lastPoint);
        if (c.points.empty()) {
            EXPECT_FALSE(points);
        } else {
            ASSERT_TRUE(points);
            EXPECT_EQ(*points, c.points);
        }
    }
    // The frame height: past an application segment and fill bytes, in the
    // first start-of-frame marker.
    const QByteArray header = data({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2, 7, 0xFF, 0xFF, 0xC0, 0, 11, 8, 2, 0xBD, 0, 0xCB});
    EXPECT_EQ(frameHeightOffset(bytesOf(header), std::size_t(header.size())), 15u);
    EXPECT_FALSE(frameHeightOffset(bytesOf(header), 14)) << "the frame lies beyond the scan's start";
}

} // namespace
