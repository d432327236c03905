// Bands of pictures without restart markers decoded from the entropy
// scanner's points, against the picture decoded in one band: every pixel of
// the band's rows the same, no other row written, for every kind of file.
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_point_band.h"
#include "source/jpeg/jpeg_scan_header.h"

#include "core/worker_pool.h"
#include "support/jpeg_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using testsupport::bytesOf;
using testsupport::cjpeg;

// Compared as a full 32-bit value, so a pixel that still holds it counts as untouched outside the
// band and as a mismatch inside it, unless the picture has that very colour there.
constexpr QRgb kUnwritten = 0xff123456u;
// Multiples of neither 8 nor 16, so the last iMCU row is partial: 301 rows make 19 iMCU rows of
// 16, the last with 13 rows, or 38 of 8, the last with 5.
constexpr int kWidth = 203, kHeight = 301;

struct Kind {
    const char *name;
    QByteArray jpeg;
};

// Every point of `jpeg`, scanned.
JpegEntropyScan scanned(const QByteArray &jpeg, const JpegScanHeader &h)
{
    // Asking for all rows from 0 up makes the index of a point its iMCU row, which the callers
    // rely on when they index the points by row.
    std::vector<int> rows(std::size_t(h.iMcuRows));
    std::iota(rows.begin(), rows.end(), 0);
    const std::optional<JpegEntropyScan> scan = scanEntropy(h, bytesOf(jpeg), rows);
    // The fatal ASSERT macros need a void function. A failed scan is reported here and gives an
    // empty result, which the bounds check on the points then stops at.
    EXPECT_TRUE(scan);
    return scan.value_or(JpegEntropyScan{});
}

// Rows [first, end) decoded from the point of row `p` against `whole`: the
// same pixels, no other row written.
void expectBandFromPoint(const QByteArray &jpeg, const JpegScanHeader &h, const JpegEntropyScan &scan,
                         const JpegOptions &options, const QImage &whole, int p, int first, int end)
{
    SCOPED_TRACE(testing::Message() << "point " << p << ", rows " << first << " to " << end);
    ASSERT_LT(std::size_t(p), scan.points.size());
    // As tall as the whole picture, not just the band, so rows keep their picture positions and a
    // write above or below the band shows up.
    QImage band(kWidth, kHeight, QImage::Format_RGB32);
    band.fill(kUnwritten);
    const jpegdecode::DecodeTarget target{band.bits(), band.bytesPerLine(), jpegdecode::OutputMode::Rgb32, nullptr};
    ASSERT_TRUE(jpegdecode::decodeFromPoint(bytesOf(jpeg), h, scan.points[std::size_t(p)], options, target, first, end));
    int wrongRows = 0, writtenOutside = 0;
    for (int y = 0; y < kHeight; ++y) {
        const bool inside = y >= first && y < end;
        const auto *a = reinterpret_cast<const QRgb *>(band.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
        for (int x = 0; x < kWidth; ++x)
            if (inside ? a[x] != b[x] : a[x] != kUnwritten) {
                ++(inside ? wrongRows : writtenOutside);
                // One bad pixel settles the row, so both counters count rows, not pixels.
                break;
            }
    }
    EXPECT_EQ(wrongRows, 0);
    EXPECT_EQ(writtenOutside, 0);
}

TEST(JpegPointBand, BandsFromPointsGiveTheOneBandsPixels)
{
    const QImage image = testsupport::detailedImage(kWidth, kHeight, 91u);
    const Kind kinds[] = {
        {"4:2:0", cjpeg(image, {})},
        {"4:2:2", cjpeg(image, {"-sample", "2x1"})},
        {"4:4:4", cjpeg(image, {"-sample", "1x1"})},
        {"4:4:0", cjpeg(image, {"-sample", "1x2"})},
        {"4:1:1", cjpeg(image, {"-sample", "4x1"})},
        {"2x2 luma over 2x1 chroma", cjpeg(image, {"-sample", "2x2,2x1,2x1"})},
        {"grey", cjpeg(image, {"-grayscale"})},
        {"grey of 2x2 sampling", cjpeg(image, {"-grayscale", "-sample", "2x2"})},
        {"RGB JPEG", cjpeg(image, {"-rgb"})},
        {"CMYK", testsupport::compressCmyk(image, JCS_CMYK, true)},
        {"YCCK", testsupport::compressCmyk(image, JCS_YCCK, true)},
        {"optimized quality 100", cjpeg(image, {"-optimize", "-quality", "100"})},
        {"optimized quality 20: few DC categories", cjpeg(image, {"-optimize", "-quality", "20"})},
        {"smooth, optimized: few DC categories", cjpeg(testsupport::detailedImage(kWidth, kHeight, 92u).scaled(
                                                           kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                                       {"-optimize", "-quality", "10"})},
    };
    WorkerPool one(1);
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(k.jpeg));
        ASSERT_TRUE(h);
        const JpegEntropyScan scan = scanned(k.jpeg, *h);
        const QImage whole = decodeJpeg(bytesOf(k.jpeg), kSourceJpegOptions, nullptr, nullptr, {&one, {0}});
        ASSERT_FALSE(whole.isNull());
        const int iMcuRows = 8 * h->maxV;
        // With vertical subsampling the first row asked for lies one iMCU row below the point;
        // without it, output starts at the point's own row.
        const int context = h->maxV > 1 ? 1 : 0;
        // The last point whose first output row is still in the picture. For 4:2:0 that is 19 - 1
        // - 1 = 17, with output from (17 + 1) * 16 = 288.
        const int last = h->iMcuRows - 1 - context;
        for (const int p : {1, 2, h->iMcuRows / 2, last}) {
            // Three shapes of band: from an iMCU row's top to 5 rows into the third; from 3 rows
            // down to the picture's bottom; and the bottom line of an iMCU row alone.
            for (const auto &[below, tall] : {std::pair{0, 2 * iMcuRows + 5}, {3, kHeight}, {iMcuRows - 1, 1}}) {
                const int first = (p + context) * iMcuRows + below;
                const int end = std::min(first + tall, kHeight);
                // Happens in the partial last iMCU row: 288 + 15 = 303 is past the 301 rows.
                if (first >= kHeight)
                    continue;
                expectBandFromPoint(k.jpeg, *h, scan, kSourceJpegOptions, whole, p, first, end);
            }
        }
    }
}

TEST(JpegPointBand, DecoderSettingsGiveTheOneBandsPixels)
{
    const QByteArray jpeg = cjpeg(testsupport::detailedImage(kWidth, kHeight, 93u), {});
    const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(jpeg));
    ASSERT_TRUE(h);
    const JpegEntropyScan scan = scanned(jpeg, *h);
    const struct {
        const char *name;
        JpegOptions options;
    } cases[] = {
        {"grey from colour", {.grey = true}},
        {"float DCT", {.dctMethod = JpegDctMethod::Float}},
        {"fast integer DCT", {.dctMethod = JpegDctMethod::FastInteger}},
        {"no block smoothing", {.blockSmoothing = false}},
    };
    WorkerPool one(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Decoded with the same options as the band, since these settings can change the pixels
        // themselves.
        const QImage whole = decodeJpeg(bytesOf(jpeg), c.options, nullptr, nullptr, {&one, {0}});
        ASSERT_FALSE(whole.isNull());
        // This file has iMCU rows of 16 lines, so point 7 serves rows from 8 * 16 = 128 on; the
        // band is rows 133 to 167, starting and ending inside an iMCU row.
        expectBandFromPoint(jpeg, *h, scan, c.options, whole, 7, 8 * 16 + 5, 8 * 16 + 40);
        expectBandFromPoint(jpeg, *h, scan, c.options, whole, 12, 13 * 16, kHeight);
    }
}

} // namespace
