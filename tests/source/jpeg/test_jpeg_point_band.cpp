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

constexpr QRgb kUnwritten = 0xff123456u;
constexpr int kWidth = 203, kHeight = 301;

struct Kind {
    const char *name;
    QByteArray jpeg;
};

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
        std::vector<int> rows(std::size_t(h->iMcuRows));
        std::iota(rows.begin(), rows.end(), 0);
        const std::optional<JpegEntropyScan> scan = scanEntropy(*h, bytesOf(k.jpeg), rows);
        ASSERT_TRUE(scan);
        const QImage whole = decodeJpeg(bytesOf(k.jpeg), kSourceJpegOptions, nullptr, nullptr, {&one, {0}});
        ASSERT_FALSE(whole.isNull());
        const int iMcuRows = 8 * h->maxV;
        const int context = h->maxV > 1 ? 1 : 0;
        const int last = h->iMcuRows - 1 - context;
        for (const int p : {1, 2, h->iMcuRows / 2, last}) {
            for (const auto &[below, tall] : {std::pair{0, 2 * iMcuRows + 5}, {3, kHeight}, {iMcuRows - 1, 1}}) {
                const int first = (p + context) * iMcuRows + below;
                const int end = std::min(first + tall, kHeight);
                if (first >= kHeight)
                    continue;
                SCOPED_TRACE(testing::Message() << "point " << p << ", rows " << first << " to " << end);
                QImage band(kWidth, kHeight, QImage::Format_RGB32);
                band.fill(kUnwritten);
                const jpegdecode::DecodeTarget target{band.bits(), band.bytesPerLine(), jpegdecode::OutputMode::Rgb32,
                                                      nullptr};
                ASSERT_TRUE(jpegdecode::decodeFromPoint(bytesOf(k.jpeg), *h, scan->points[std::size_t(p)],
                                                        kSourceJpegOptions, target, first, end));
                int wrongRows = 0, writtenOutside = 0;
                for (int y = 0; y < kHeight; ++y) {
                    const bool inside = y >= first && y < end;
                    const auto *a = reinterpret_cast<const QRgb *>(band.constScanLine(y));
                    const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
                    for (int x = 0; x < kWidth; ++x)
                        if (inside ? a[x] != b[x] : a[x] != kUnwritten) {
                            ++(inside ? wrongRows : writtenOutside);
                            break;
                        }
                }
                EXPECT_EQ(wrongRows, 0);
                EXPECT_EQ(writtenOutside, 0);
            }
        }
    }
}

} // namespace
