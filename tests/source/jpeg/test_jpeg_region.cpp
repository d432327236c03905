// A JPEG picture decoded for a region against the same picture decoded
// whole: the region's pixels the same byte for byte, for every kind of file
// and region, in one band and in several, and the same failures but for the
// damage after the region that the README names.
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

constexpr QRgb kUnwritten = 0xff123456u; // RGB32 reads back with alpha 255
const QString kNoFailure = QStringLiteral("(no failure)");
constexpr int kWidth = 203, kHeight = 157; // neither a multiple of 8 nor of 16

// The same noise for every test of this file.
QImage detailedImage(int width, int height)
{
    return testsupport::detailedImage(width, height, 777u);
}

struct Attempt {
    QImage image;
    QString failure;
};

// Decoded into an image of a colour no decode gives, whole or for `region`.
Attempt decoded(const QByteArray &jpeg, const PixelRect *region, WorkerPool &pool, std::vector<int> starts = {0})
{
    Attempt a;
    a.image = QImage(kWidth, kHeight, QImage::Format_RGB32);
    a.image.fill(kUnwritten);
    const JpegDecodeSplit split{&pool, std::move(starts)};
    a.failure = failureOf([&] {
        if (region)
            decodeJpegRegionInto(bytesOf(jpeg), kSourceJpegOptions, *region, a.image, nullptr, nullptr, split);
        else
            decodeJpegInto(bytesOf(jpeg), kSourceJpegOptions, a.image, nullptr, nullptr, split);
    });
    return a;
}

// Every pixel of `region` (clipped to the picture) as in `whole`; returns
// the first that differs.
std::optional<QPoint> firstDifference(const QImage &part, const QImage &whole, const PixelRect &region)
{
    const PixelRect in = region.clippedTo(wholePicture(whole.width(), whole.height()));
    for (int y = in.top; y < in.bottom; ++y)
        for (int x = in.left; x < in.right; ++x)
            if (part.pixel(x, y) != whole.pixel(x, y))
                return QPoint(x, y);
    return std::nullopt;
}

struct RegionCase {
    const char *name;
    PixelRect region;
};

const RegionCase kRegions[] = {
    {"top-left corner", {0, 0, 40, 30}},
    {"bottom-right corner", {170, 130, kWidth, kHeight}},
    {"right edge, off the iMCU grid", {181, 50, kWidth, 90}},
    {"bottom edge", {30, 150, 120, kHeight}},
    {"middle, off every grid", {37, 41, 118, 99}},
    {"one pixel", {101, 77, 102, 78}},
    {"one pixel at the last row and column", {kWidth - 1, kHeight - 1, kWidth, kHeight}},
    {"one column, all rows", {64, 0, 65, kHeight}},
    {"full rows in the middle", {0, 60, kWidth, 100}},
    {"partly outside the picture", {-20, -9, 25, 18}},
    {"wholly outside the picture", {300, 200, 320, 220}},
    {"the whole picture", {0, 0, kWidth, kHeight}},
};

struct FileCase {
    const char *name;
    QByteArray jpeg;
};

std::vector<FileCase> files()
{
    const QImage image = detailedImage(kWidth, kHeight);
    QByteArray cut = cjpeg(image, {});
    cut.truncate(cut.size() * 3 / 5);
    QByteArray corrupt = cjpeg(image, {"-sample", "2x1"});
    for (qsizetype i = corrupt.size() / 3; i < corrupt.size() - 10; i += 997)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    QByteArray progressiveCut = cjpeg(image, {"-progressive"});
    progressiveCut.truncate(progressiveCut.size() * 2 / 3);
    return {
        {"baseline 4:2:0", cjpeg(image, {})},
        {"4:2:2", cjpeg(image, {"-sample", "2x1"})},
        {"4:4:4", cjpeg(image, {"-sample", "1x1"})},
        {"4:4:0", cjpeg(image, {"-sample", "1x2"})},
        {"4:1:1", cjpeg(image, {"-sample", "4x1"})},
        {"1x4 luma", cjpeg(image, {"-sample", "1x4"})},
        {"grey", cjpeg(image, {"-grayscale"})},
        {"CMYK", compressCmyk(image, JCS_CMYK, true)},
        {"YCCK", compressCmyk(image, JCS_YCCK, true)},
        {"restart every MCU row", cjpeg(image, {"-restart", "1"})},
        {"arithmetic", cjpeg(image, {"-arithmetic"})},
        {"progressive", cjpeg(image, {"-progressive"})},
        {"progressive grey", cjpeg(image, {"-progressive", "-grayscale"})},
        {"progressive, cut short", progressiveCut},
        {"data cut short", cut},
        {"corrupt entropy data", corrupt},
    };
}

TEST(JpegRegion, EveryRegionGivesThePixelsOfTheWholeDecode)
{
    WorkerPool one(1);
    WorkerPool three(3);
    for (const FileCase &file : files()) {
        SCOPED_TRACE(file.name);
        const Attempt whole = decoded(file.jpeg, nullptr, one);
        ASSERT_EQ(whole.failure, kNoFailure);
        for (const RegionCase &r : kRegions)
            for (const std::vector<int> &starts : {std::vector<int>{0}, std::vector<int>{0, 48, 96, 144}}) {
                SCOPED_TRACE(testing::Message() << r.name << ", " << starts.size() << " bands");
                const Attempt part = decoded(file.jpeg, &r.region, three, starts);
                ASSERT_EQ(part.failure, kNoFailure);
                const std::optional<QPoint> at = firstDifference(part.image, whole.image, r.region);
                EXPECT_FALSE(at) << "differs at " << at->x() << ", " << at->y();
            }
    }
}

TEST(JpegRegion, SeveralRegionsGiveTheirPixelsAndSkipTheRowsBetween)
{
    // Rows 0-19 and 120-139 are decoded, the 100 between them skipped: no
    // pixel of them is written, and the rows after the skip are the whole
    // decode's, in one band and in bands that start inside and outside the gap.
    WorkerPool one(1);
    WorkerPool three(3);
    const std::vector<PixelRect> regions{{10, 0, 60, 20}, {150, 120, 190, 140}, {30, 125, 31, 126}};
    for (const FileCase &file : files()) {
        SCOPED_TRACE(file.name);
        const Attempt whole = decoded(file.jpeg, nullptr, one);
        for (const std::vector<int> &starts : {std::vector<int>{0}, std::vector<int>{0, 64, 128}, std::vector<int>{0, 128}}) {
            SCOPED_TRACE(starts.size());
            Attempt part;
            part.image = QImage(kWidth, kHeight, QImage::Format_RGB32);
            part.image.fill(kUnwritten);
            part.failure = failureOf([&] {
                decodeJpegRegionsInto(bytesOf(file.jpeg), kSourceJpegOptions, regions, part.image, nullptr, nullptr,
                                      JpegDecodeSplit{&three, starts});
            });
            ASSERT_EQ(part.failure, kNoFailure);
            for (const PixelRect &r : regions)
                EXPECT_FALSE(firstDifference(part.image, whole.image, r));
            for (int y = 20 + 16; y < 120 - 16; ++y)
                ASSERT_EQ(part.image.pixel(100, y), kUnwritten) << "row " << y;
        }
    }
}

TEST(JpegRegion, OnlyTheRegionsRowsAndSomeColumnsBesideItAreWritten)
{
    // A 4:2:0 file: rows outside the region are never written,
    // nor columns more than two iMCU columns away from it.
    const QByteArray jpeg = cjpeg(detailedImage(kWidth, kHeight), {});
    WorkerPool three(3);
    const PixelRect region{70, 50, 110, 90};
    const Attempt part = decoded(jpeg, &region, three, {0, 48, 96});
    ASSERT_EQ(part.failure, kNoFailure);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool nearColumns = x >= region.left - 32 && x < region.right + 32;
            if (y < region.top || y >= region.bottom || !nearColumns) {
                ASSERT_EQ(part.image.pixel(x, y), kUnwritten) << x << ", " << y;
            }
        }
}

// A file whose image data is followed by `tail` in place of its end marker.
QByteArray withTail(QByteArray jpeg, const QByteArray &tail)
{
    EXPECT_EQ(jpeg.right(2), QByteArray("\xFF\xD9", 2));
    jpeg.chop(2);
    return jpeg + tail;
}

TEST(JpegRegion, FailuresInsideAndOutsideTheRegion)
{
    const QImage image = detailedImage(kWidth, kHeight);
    // A Huffman table of no codes: refused where the decoder reads it.
    const QByteArray badTable = testsupport::raw({0xFF, 0xC4, 0x00, 0x03, 0x77, 0xFF, 0xD9});
    // A progressive file's later scans are all read before its first row,
    // so damage there fails every region alike.
    QByteArray progressive = cjpeg(image, {"-progressive"});
    const qsizetype lastScan = progressive.lastIndexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(lastScan, 0);
    progressive.insert(lastScan, badTable.left(5));
    WorkerPool three(3);
    struct Case {
        const char *name;
        QByteArray jpeg;
        bool regionAboveSees; // a region above the damage fails as the whole decode does
    } cases[] = {
        {"bad table after the data of a one-scan file", withTail(cjpeg(image, {}), badTable), false},
        {"bad table before a progressive file's last scan", progressive, true},
    };
    const PixelRect top{10, 0, 60, 20}, bottom{10, 140, 60, kHeight}, outside{400, 400, 410, 410};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt whole = decoded(c.jpeg, nullptr, three);
        ASSERT_TRUE(whole.failure.startsWith("JPEG error #")) << whole.failure.toStdString();
        // A region reaching the last row reads all the file the whole decode reads.
        EXPECT_EQ(decoded(c.jpeg, &bottom, three).failure, whole.failure);
        EXPECT_EQ(decoded(c.jpeg, &bottom, three, {0, 64, 128}).failure, whole.failure);
        const QString above = decoded(c.jpeg, &top, three).failure;
        const QString none = decoded(c.jpeg, &outside, three).failure;
        if (c.regionAboveSees) {
            EXPECT_EQ(above, whole.failure);
            EXPECT_EQ(none, whole.failure);
        } else {
            EXPECT_EQ(above, kNoFailure);
            EXPECT_EQ(none, kNoFailure);
        }
    }
}

TEST(JpegRegion, DamagedDataGivesTheSameRegionPixelsWhereverTheDamageLies)
{
    // Entropy data corrupted above, inside and below the region: no decode
    // fails (the decoder fills what it cannot read), and the region comes
    // out as the whole decode's, whose rows after the damage differ.
    const QByteArray clean = cjpeg(detailedImage(kWidth, kHeight), {"-quality", "95"});
    const PixelRect region{40, 60, 150, 100};
    WorkerPool three(3);
    for (const double at : {0.2, 0.5, 0.9}) {
        SCOPED_TRACE(at);
        QByteArray jpeg = clean;
        const qsizetype i = qsizetype(double(jpeg.size()) * at);
        for (qsizetype k = i; k < i + 40; k += 7)
            jpeg[k] = char(jpeg[k] ^ 0x3C);
        const Attempt whole = decoded(jpeg, nullptr, three);
        const Attempt part = decoded(jpeg, &region, three, {0, 64});
        EXPECT_EQ(whole.failure, kNoFailure);
        EXPECT_EQ(part.failure, kNoFailure);
        EXPECT_FALSE(firstDifference(part.image, whole.image, region));
    }
}

} // namespace
