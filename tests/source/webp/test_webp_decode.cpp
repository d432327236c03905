// WebP files written by libwebp: lossless ones decode to their pixels
// exactly (alpha drawn onto white), lossy ones near them; cut-short and
// corrupt files fail naming WebP.
#include "source/webp/webp_decode.h"

#include "support/raster_expectations.h"
#include "support/raster_files.h"
#include "support/test_support.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using testsupport::bytesOf;

constexpr int kWidth = 37;
constexpr int kHeight = 21;

QImage picture(bool alpha)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, qRgba((x * 9 + y) % 256, (y * 13 + x * 3) % 256, x * y % 256,
                                       alpha ? (x * 29 + y * 17) % 256 : 255));
    return image;
}

QImage onWhite(const QImage &image)
{
    return testsupport::pictureOf(image.width(), image.height(), [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return testsupport::rgbOverWhite(qRed(p), qGreen(p), qBlue(p), qAlpha(p));
    });
}

TEST(WebpDecode, LosslessFilesGiveTheirPixelsOnWhite)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        const QImage source = picture(alpha);
        const QImage decoded = decodeWebp(bytesOf(testsupport::webpFile(source, true)));
        ASSERT_EQ(decoded.format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded, onWhite(source));
    }
}

TEST(WebpDecode, LossyFilesAreNearTheirPixels)
{
    // A smooth picture, which lossy coding keeps close.
    QImage source(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 4, y * 5, 128, 255));
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        QImage withAlpha = source;
        if (alpha)
            for (int y = 0; y < source.height(); ++y)
                for (int x = 0; x < source.width(); ++x)
                    withAlpha.setPixel(x, y, (source.pixel(x, y) & 0xffffff) | QRgb(x < 32 ? 255 : 0) << 24);
        const QImage expected = onWhite(withAlpha);
        const QImage decoded = decodeWebp(bytesOf(testsupport::webpFile(withAlpha, false, 95)));
        ASSERT_EQ(decoded.size(), expected.size());
        int worst = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = decoded.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 16);
    }
}

TEST(WebpDecode, AnAnimationGivesItsFirstFrame)
{
    const QImage first = picture(true);
    QImage second = first;
    second.fill(qRgba(10, 200, 30, 255));
    const QImage decoded = decodeWebp(bytesOf(testsupport::webpAnimation({first, second})));
    ASSERT_EQ(decoded.format(), QImage::Format_RGB32);
    EXPECT_EQ(decoded, onWhite(first));
}

// A first frame smaller than the canvas stands at its offset, the rest of
// the canvas white (transparent, drawn onto white); a lossy frame gives
// what its own file gives.
TEST(WebpDecode, AFirstFrameStandsAtItsOffsetOnTheCanvas)
{
    const struct {
        const char *name;
        bool lossless;
        bool alpha;
        QPoint offset;
    } cases[] = {
        {"lossless with alpha", true, true, {10, 6}},
        {"lossless at the corner", true, false, {0, 0}},
        {"lossy with alpha, at the far edges", false, true, {60 - kWidth - 1, 40 - kHeight - 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage frame = picture(c.alpha);
        const QImage alone = decodeWebp(bytesOf(testsupport::webpFile(frame, c.lossless)));
        QImage expected(60, 40, QImage::Format_RGB32);
        expected.fill(Qt::white);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                expected.setPixel(c.offset.x() + x, c.offset.y() + y, alone.pixel(x, y));
        const QByteArray webp = testsupport::webpFrameOnCanvas(frame, c.lossless, c.offset, 60, 40);
        EXPECT_EQ(decodeWebp(bytesOf(webp)), expected);
    }
}

TEST(WebpDecode, CutShortAndCorruptFilesFailNamingWebp)
{
    const QByteArray webp = testsupport::webpFile(picture(false), false, 80);
    QByteArray badStartCode = webp;
    badStartCode[23] = char(badStartCode[23] ^ 0xff); // VP8's 9d 01 2a
    QByteArray corruptLossless = testsupport::webpFile(picture(true), true);
    for (qsizetype i = 30; i < corruptLossless.size(); ++i)
        corruptLossless[i] = char(i * 37);
    const QByteArray animation = testsupport::webpFrameOnCanvas(picture(false), true, {0, 0}, 60, 40);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"empty", {}, "WebP image is cut short"},
        {"cut in the header", webp.left(10), "WebP image is cut short"},
        {"cut in the pixels", webp.left(webp.size() / 2), "WebP image is cut short"},
        {"not a WebP", QByteArray("RIFF\x10\0\0\0WAVEfmt ........", 24), "WebP image is not valid"},
        {"lossy start code wrong", badStartCode, "WebP image is not valid"},
        {"lossless pixels corrupt", corruptLossless, "WebP image is not valid"},
        {"animation cut in its frame", animation.left(animation.size() - 10),
         "WebP image is not valid (its animation cannot be read)"},
        // Refused before any pixel of it is made.
        {"canvas beyond the pixel limit", testsupport::webpFrameOnCanvas(picture(false), true, {0, 0}, 20000, 20000),
         "Picture of 20000 x 20000 pixels is too large (at most 268435456 pixels)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testsupport::failureOf([&] { decodeWebp(bytesOf(c.bytes)); }), c.message);
    }
}

// The header gives the canvas and what libwebp holds beside it while it
// decodes the first frame: a tiny file claiming a canvas at the pixel limit
// costs that canvas once.
TEST(WebpDecode, HeaderGivesTheCanvasAndTheDecodeBytes)
{
    const std::uint64_t pixels = std::uint64_t(kWidth) * kHeight;
    const QImage tiny = picture(true).copy(0, 0, 2, 2);
    const QByteArray animation = testsupport::webpFrameOnCanvas(picture(true), true, {4, 2}, 100, 80);
    // RIFF, VP8X and ANIM: the first frame's chunk has not begun.
    constexpr int kAnimationHeaderBytes = 12 + 18 + 14;
    const struct {
        const char *name;
        QByteArray bytes;
        QSize size;
        std::uint64_t decodeBytes;
    } cases[] = {
        {"lossless", testsupport::webpFile(picture(true), true), {kWidth, kHeight}, pixels * 4},
        {"lossless, the first 40 bytes", testsupport::webpFile(picture(true), true).left(40), {kWidth, kHeight},
         pixels * 4},
        {"lossy", testsupport::webpFile(picture(false), false), {kWidth, kHeight}, 0},
        {"lossy with alpha", testsupport::webpFile(picture(true), false), {kWidth, kHeight}, pixels * 5},
        {"animation, lossless frame", animation, {100, 80}, pixels * 4},
        {"animation, lossy frame", testsupport::webpFrameOnCanvas(picture(false), false, {0, 0}, 100, 80), {100, 80}, 0},
        {"animation, lossy frame with alpha", testsupport::webpFrameOnCanvas(picture(true), false, {0, 0}, 100, 80),
         {100, 80}, pixels * 5},
        {"animation before its frame", animation.left(kAnimationHeaderBytes), {100, 80}, 100 * 80 * 5},
        {"tiny frame, canvas at the pixel limit", testsupport::webpFrameOnCanvas(tiny, true, {0, 0}, 16383, 16383),
         {16383, 16383}, 2 * 2 * 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WebpHeader> header = webpHeader(bytesOf(c.bytes));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->size, c.size);
        EXPECT_EQ(header->decodeBytes, c.decodeBytes);
    }
    EXPECT_LT(cases[8].bytes.size(), 200);
    EXPECT_EQ(webpHeader(bytesOf(animation.left(8))), std::nullopt);
}

} // namespace
