// A baseline JPEG picture without restart markers decoded in bands from the
// points its entropy scan finds, against the same picture decoded in one
// band: every pixel and every failure the same, for every kind of file,
// region and damage; the rows above a region not entropy-decoded by the
// band's decoder.
#include "source/jpeg/jpeg_decode.h"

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
// Neither a multiple of 8 nor of 16; tall enough for many iMCU rows.
constexpr int kWidth = 203, kHeight = 701;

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

JpegDecodeSplit everyPoint(WorkerPool &pool)
{
    JpegDecodeSplit split{&pool, {}};
    split.scanned = JpegRestartSplit::EveryPoint;
    return split;
}

QImage detailedImage()
{
    return testsupport::detailedImage(kWidth, kHeight, 777u);
}

TEST(JpegPointBands, EveryKindDecodesFromItsPointsAsInOneBand)
{
    const QImage image = detailedImage();
    const struct {
        const char *name;
        QByteArray jpeg;
        bool atPoints; // else as before: restart markers, or the bands of jpeg_bands.h
    } cases[] = {
        {"4:2:0", cjpeg(image, {}), true},
        {"4:2:2", cjpeg(image, {"-sample", "2x1"}), true},
        {"4:4:4", cjpeg(image, {"-sample", "1x1"}), true},
        {"4:4:0", cjpeg(image, {"-sample", "1x2"}), true},
        {"4:1:1", cjpeg(image, {"-sample", "4x1"}), true},
        {"2x2 luma over 2x1 chroma", cjpeg(image, {"-sample", "2x2,2x1,2x1"}), true},
        {"grey", cjpeg(image, {"-grayscale"}), true},
        {"grey of 2x2 sampling", cjpeg(image, {"-grayscale", "-sample", "2x2"}), true},
        {"RGB JPEG", cjpeg(image, {"-rgb"}), true},
        {"CMYK", testsupport::compressCmyk(image, JCS_CMYK, true), true},
        {"YCCK", testsupport::compressCmyk(image, JCS_YCCK, true), true},
        {"optimized quality 100", cjpeg(image, {"-optimize", "-quality", "100"}), true},
        {"optimized quality 15", cjpeg(image, {"-optimize", "-quality", "15"}), true},
        {"restart markers: split at them", cjpeg(image, {"-restart", "1"}), false},
        {"arithmetic", cjpeg(image, {"-arithmetic"}), false},
        {"progressive", cjpeg(image, {"-progressive"}), false},
    };
    WorkerPool one(1);
    WorkerPool three(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt whole = oneBand(c.jpeg);
        ASSERT_EQ(whole.failure, kNoFailure);
        for (WorkerPool *pool : {&one, &three}) {
            SCOPED_TRACE(pool->threadCount());
            const Attempt split = decoded(c.jpeg, everyPoint(*pool));
            EXPECT_EQ(split.failure, kNoFailure);
            EXPECT_TRUE(split.image == whole.image);
            EXPECT_EQ(split.work.atPoints, c.atPoints);
            if (c.atPoints) {
                EXPECT_GT(split.work.bands, 20);
                EXPECT_EQ(split.work.decoders, split.work.bands);
                EXPECT_EQ(split.work.scanBlocks, whole.work.scanBlocks) << "the frame's blocks, once";
            }
        }
    }
    // Bands planned for the threads: a picture this small is one band.
    const Attempt planned = decoded(cases[0].jpeg, {&three, {}});
    EXPECT_FALSE(planned.work.atPoints);
    EXPECT_TRUE(planned.image == oneBand(cases[0].jpeg).image);
}

TEST(JpegPointBands, RegionsGiveTheWholeDecodesPixels)
{
    const QImage image = detailedImage();
    const struct {
        const char *name;
        QByteArray jpeg;
    } files[] = {
        {"4:2:0", cjpeg(image, {})},
        {"4:4:4", cjpeg(image, {"-sample", "1x1"})},
        {"4:4:0", cjpeg(image, {"-sample", "1x2"})},
        {"grey", cjpeg(image, {"-grayscale"})},
        {"CMYK", testsupport::compressCmyk(image, JCS_CMYK, true)},
    };
    const struct {
        const char *name;
        std::vector<PixelRect> regions;
        bool planned; // from a point when planned (one band, a small picture)
    } regionCases[] = {
        {"middle, off every grid", {{37, 301, 118, 399}}, true},
        {"just below the first point's rows", {{0, 33, kWidth, 40}}, true},
        {"top edge", {{10, 0, 60, 40}}, false},
        {"bottom edge", {{30, 690, 120, kHeight}}, true},
        {"one pixel", {{101, 477, 102, 478}}, true},
        {"right columns over many rows", {{181, 40, kWidth, 600}}, true},
        {"two regions: the band after the gap from a point", {{10, 20, 60, 40}, {150, 520, 190, 560}}, true},
        {"the whole picture", {{0, 0, kWidth, kHeight}}, false},
    };
    WorkerPool three(3);
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const Attempt whole = oneBand(file.jpeg);
        for (const auto &r : regionCases)
            for (const bool every : {false, true}) {
                SCOPED_TRACE(testing::Message() << r.name << (every ? ", every point" : ", planned"));
                const Attempt part = decoded(file.jpeg, every ? everyPoint(three) : JpegDecodeSplit{&three, {}}, r.regions);
                ASSERT_EQ(part.failure, kNoFailure);
                for (const PixelRect &region : r.regions)
                    EXPECT_TRUE(samePixels(part.image, whole.image, region));
                if (!every) {
                    EXPECT_EQ(part.work.atPoints, r.planned);
                }
            }
        // The rows between two regions are not written.
        const std::vector<PixelRect> two{{10, 20, 60, 40}, {150, 520, 190, 560}};
        const Attempt part = decoded(file.jpeg, everyPoint(three), two);
        EXPECT_TRUE(part.work.atPoints);
        for (int y = 40 + 16; y < 520 - 16; ++y)
            ASSERT_EQ(part.image.pixel(100, y), kUnwritten) << "row " << y;
    }
}

TEST(JpegPointBands, RowsAboveARegionAreNotEntropyDecodedByItsBand)
{
    const QByteArray jpeg = cjpeg(detailedImage(), {});
    const qsizetype scanStart = jpeg.indexOf(QByteArray("\xFF\xDA", 2)) + 14; // 3 components
    const double scanBytes = double(jpeg.size() - scanStart);
    WorkerPool three(3);
    const PixelRect region{20, 600, 180, 640};
    const Attempt planned = decoded(jpeg, {&three, {}}, {&region, 1});
    JpegDecodeSplit never{&three, {}};
    never.scanned = JpegRestartSplit::Never;
    const Attempt today = decoded(jpeg, never, {&region, 1});
    EXPECT_TRUE(planned.work.atPoints);
    EXPECT_FALSE(today.work.atPoints);
    EXPECT_TRUE(samePixels(planned.image, today.image, region));
    // Row 600 needs iMCU row 36 on from row 576; the band reads from there
    // to row 656 at most, some 80 of the 701 rows.
    EXPECT_LT(double(planned.work.scanBytesRead), 0.2 * scanBytes);
    EXPECT_GT(double(today.work.scanBytesRead), 0.8 * scanBytes);
}

TEST(JpegPointBands, AFrameScannedInChunksDecodesAsInOneBand)
{
    // 4:4:4 in 192 x 171 MCUs: its points are found in chunks at once.
    constexpr int w = 1536, h = 1368;
    const QByteArray jpeg = cjpeg(testsupport::detailedImage(w, h, 85u), {"-sample", "1x1"});
    WorkerPool one(1);
    WorkerPool three(3);
    QImage whole(w, h, QImage::Format_RGB32);
    decodeJpegInto(bytesOf(jpeg), kSourceJpegOptions, whole, nullptr, nullptr, {&one, {0}});
    QImage banded(w, h, QImage::Format_RGB32);
    JpegDecodeWork work;
    decodeJpegInto(bytesOf(jpeg), kSourceJpegOptions, banded, &work, nullptr, {&three, {}});
    EXPECT_TRUE(work.atPoints);
    EXPECT_EQ(work.bands, 3);
    EXPECT_TRUE(banded == whole);
    const PixelRect region{100, 700, 900, 1000};
    QImage part(w, h, QImage::Format_RGB32);
    part.fill(kUnwritten);
    decodeJpegRegionInto(bytesOf(jpeg), kSourceJpegOptions, region, part, &work, nullptr, {&three, {}});
    EXPECT_TRUE(work.atPoints);
    EXPECT_TRUE(samePixels(part, whole, region));
}

// `jpeg` with `count` bytes at `at` replaced by `with`.
QByteArray spliced(QByteArray jpeg, qsizetype at, qsizetype count, const QByteArray &with)
{
    return jpeg.replace(at, count, with);
}

TEST(JpegPointBands, DamagedFilesDecodeAsInOneBand)
{
    const QByteArray clean = cjpeg(detailedImage(), {});
    const qsizetype scanStart = clean.indexOf(QByteArray("\xFF\xDA", 2)) + 14;
    const qsizetype middle = scanStart + (clean.size() - scanStart) / 2;
    QByteArray corrupt = clean; // entropy data in the middle, no marker made
    for (qsizetype i = middle; i < middle + 300; i += 7)
        if (uchar(corrupt[i]) != 0xFF && uchar(corrupt[i - 1]) != 0xFF && (uchar(corrupt[i]) ^ 0x5A) != 0xFF)
            corrupt[i] = char(corrupt[i] ^ 0x5A);
    const QByteArray badTable = testsupport::raw({0xFF, 0xC4, 0x00, 0x03, 0x77, 0xFF, 0xD9});
    const struct {
        const char *name;
        QByteArray jpeg;
        bool atPoints; // else it decodes as before, from the start of the scan
    } cases[] = {
        {"cut short in the middle", clean.left(middle), false},
        // Below the last point: that band's decoder meets it as one band's does.
        {"cut short in the last iMCU row", clean.left(clean.size() - 200), true},
        {"a marker inside the data", spliced(clean, middle, 0, QByteArray("\xFF\xC4", 2)), false},
        {"a restart marker inside the data", spliced(clean, middle, 0, QByteArray("\xFF\xD0", 2)), false},
        {"corrupt entropy data in the middle", corrupt, false},
        {"a bad table after the data", spliced(clean, clean.size() - 2, 2, badTable), true},
        {"bytes after the end of the image", clean + QByteArray(100, '\x55'), true},
        {"no end of image", clean.left(clean.size() - 2), true},
    };
    WorkerPool three(3);
    const PixelRect bottom{10, 600, 190, kHeight};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt whole = oneBand(c.jpeg);
        const Attempt split = decoded(c.jpeg, everyPoint(three));
        EXPECT_EQ(split.failure, whole.failure);
        EXPECT_TRUE(split.image == whole.image);
        EXPECT_EQ(split.work.atPoints, c.atPoints);
        // A region reaching the last row fails as the whole decode does.
        const Attempt part = decoded(c.jpeg, {&three, {}}, {&bottom, 1});
        EXPECT_EQ(part.failure, whole.failure);
        EXPECT_TRUE(samePixels(part.image, whole.image, bottom));
    }
}

TEST(JpegPointBands, BytesChangedAnywhereDecodeAsInOneBand)
{
    // Bytes of the data set to values a marker or a code is made of, at
    // random: whatever the split makes of it, it is the one band's.
    const QByteArray clean = cjpeg(detailedImage(), {"-sample", "1x1"});
    const qsizetype scanStart = clean.indexOf(QByteArray("\xFF\xDA", 2)) + 14;
    WorkerPool three(3);
    std::uint32_t state = 7;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    const int values[] = {0xFF, 0x00, 0xD0, 0xD9, 0xC4, 0x01, 0x7F, 0xFE};
    int atPoints = 0; // rounds the scan took: the damage is seen both ways
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray jpeg = clean;
        // One byte in the last few hundred (below every point but the
        // last ones), or one or two anywhere in the data.
        if (round % 2 == 0) {
            jpeg[clean.size() - 3 - qsizetype(next(300))] = char(values[next(std::size(values))]);
        } else {
            for (int k = 0; k < 2; ++k)
                jpeg[scanStart + qsizetype(next(std::uint32_t(clean.size() - scanStart - 2)))] =
                    char(values[next(std::size(values))]);
        }
        SCOPED_TRACE(round);
        const Attempt whole = oneBand(jpeg);
        const Attempt split = decoded(jpeg, everyPoint(three));
        EXPECT_EQ(split.failure, whole.failure);
        EXPECT_TRUE(split.image == whole.image);
        atPoints += split.work.atPoints ? 1 : 0;
    }
    EXPECT_GT(atPoints, 0);
    EXPECT_LT(atPoints, kRounds);
}

} // namespace
