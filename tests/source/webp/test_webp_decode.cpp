// WebP files written by libwebp: lossless ones decode to their pixels
// exactly (alpha drawn onto white), lossy ones near them; cut-short and
// corrupt files fail naming WebP.
#include "source/webp/webp_decode.h"

#include "support/raster_expectations.h"
#include "support/raster_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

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

TEST(WebpDecode, CutShortAndCorruptFilesFailNamingWebp)
{
    const QByteArray webp = testsupport::webpFile(picture(false), false, 80);
    QByteArray badStartCode = webp;
    badStartCode[23] = char(badStartCode[23] ^ 0xff); // VP8's 9d 01 2a
    QByteArray corruptLossless = testsupport::webpFile(picture(true), true);
    for (qsizetype i = 30; i < corruptLossless.size(); ++i)
        corruptLossless[i] = char(i * 37);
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testsupport::failureOf([&] { decodeWebp(bytesOf(c.bytes)); }), c.message);
    }
}

TEST(WebpDecode, HeaderSizeFromTheFirstChunks)
{
    const QByteArray webp = testsupport::webpFile(picture(true), true);
    EXPECT_EQ(webpHeaderSize(bytesOf(webp.left(40))), QSize(kWidth, kHeight));
    EXPECT_EQ(webpHeaderSize(bytesOf(webp.left(8))), std::nullopt);
}

} // namespace
