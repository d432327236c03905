// The kinds flatora-extract reads beside the window's: PNG, TIFF and WebP
// files load, by their extension in any case, as the same picture a BMP of
// their pixels loads as (lossless ones pixel for pixel); the window's
// loader refuses them as it refuses every kind it does not know.
#include "source/picture_loader.h"

#include "support/oriented_pictures.h"
#include "support/raster_expectations.h"
#include "support/raster_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

namespace {

using testsupport::PixelSamples;
using testsupport::rgbaAt;

constexpr int kWidth = 45;
constexpr int kHeight = 29;

QImage rgbPicture()
{
    return testsupport::pictureOf(kWidth, kHeight, [](int x, int y) {
        const PixelSamples s = rgbaAt(x, y);
        return qRgb(s[0], s[1], s[2]);
    });
}

QImage rgbaOnWhite()
{
    return testsupport::pictureOf(kWidth, kHeight, [](int x, int y) {
        const PixelSamples s = rgbaAt(x, y);
        return testsupport::rgbOverWhite(s[0], s[1], s[2], s[3]);
    });
}

QImage argbPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const PixelSamples s = rgbaAt(x, y);
            image.setPixel(x, y, qRgba(s[0], s[1], s[2], s[3]));
        }
    return image;
}

// The pixels `path` loads as, drawn onto white as flatora-extract draws a
// source.
QImage loadedOnWhite(const QString &path)
{
    const std::unique_ptr<Picture> picture = loadPicture(path, PictureDecode::AtLoad, PictureFormats::Extract);
    Bitmap target(picture->width(), picture->height());
    target.fill(qRgb(255, 255, 255));
    picture->drawOnto(target);
    return target.image();
}

struct FormatCase {
    const char *name; // the file's name, its extension choosing the kind
    std::function<QByteArray()> bytes;
    QImage pixels;      // what the file holds, on white
    int tolerance = 0;  // for lossy coding
};

TEST(ExtractFormats, EachKindLoadsAsTheSamePictureAsABmp)
{
    using testsupport::TiffLayout;
    const auto rgb = [](int x, int y) { return rgbaAt(x, y); };
    const auto png = [&](int colourType, int bits) {
        testsupport::PngLayout layout;
        layout.colourType = colourType;
        layout.bits = bits;
        return testsupport::pngFile(kWidth, kHeight, layout, rgb);
    };
    const auto tiff = [&](int bits, int compression, int tileSide, bool alpha) {
        TiffLayout layout;
        layout.bits = bits;
        layout.compression = compression;
        layout.tileSide = tileSide;
        if (alpha)
            layout.extraSample = EXTRASAMPLE_UNASSALPHA, layout.samplesPerPixel = 4;
        return testsupport::tiffFile(kWidth, kHeight, layout, rgb);
    };
    // Stored a quarter turned back, with the Orientation that stands it upright.
    const auto turnedTiff = [] {
        TiffLayout layout;
        layout.orientation = ORIENTATION_RIGHTTOP;
        return testsupport::tiffFile(kHeight, kWidth, layout, [](int c, int r) {
            const QPoint at = testsupport::uprightPlace(ORIENTATION_RIGHTTOP, c, r, kWidth, kHeight);
            return rgbaAt(at.x(), at.y());
        });
    };
    // Lossy coding keeps a smooth picture close.
    const QImage smooth = testsupport::pictureOf(kWidth, kHeight, [](int x, int y) { return qRgb(x * 5, y * 8, 128); });
    const FormatCase cases[] = {
        {"rgb8.png", [&] { return png(PNG_COLOR_TYPE_RGB, 8); }, rgbPicture()},
        {"RGB16.PNG", [&] { return png(PNG_COLOR_TYPE_RGB, 16); }, rgbPicture()},
        {"rgba8.Png", [&] { return png(PNG_COLOR_TYPE_RGB_ALPHA, 8); }, rgbaOnWhite()},
        {"strips-lzw.tif", [&] { return tiff(8, COMPRESSION_LZW, 0, false); }, rgbPicture()},
        {"tiles-deflate.TIFF", [&] { return tiff(16, COMPRESSION_ADOBE_DEFLATE, 16, false); }, rgbPicture()},
        {"alpha.Tif", [&] { return tiff(8, COMPRESSION_NONE, 0, true); }, rgbaOnWhite()},
        {"turned.tif", turnedTiff, rgbPicture()},
        {"lossless.webp", [] { return testsupport::webpFile(argbPicture(), true); }, rgbaOnWhite()},
        {"LOSSY.WEBP", [&] { return testsupport::webpFile(smooth, false, 95); }, smooth, 16},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString bmp = testsupport::tempDir() + "/" + c.name + ".bmp";
        ASSERT_TRUE(c.pixels.save(bmp, "BMP"));
        const QImage expected = loadedOnWhite(bmp);
        const QImage loaded = loadedOnWhite(testsupport::writeTempFile(QString::fromLatin1(c.name), c.bytes()));
        ASSERT_EQ(loaded.size(), expected.size());
        ASSERT_EQ(loaded.format(), expected.format());
        if (c.tolerance == 0) {
            for (int y = 0; y < kHeight; ++y)
                ASSERT_EQ(std::memcmp(loaded.constScanLine(y), expected.constScanLine(y), std::size_t(kWidth) * 4), 0)
                    << "row " << y;
            continue;
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb a = loaded.pixel(x, y), b = expected.pixel(x, y);
                ASSERT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))}),
                          c.tolerance)
                    << x << ", " << y;
            }
    }
}

TEST(ExtractFormats, TheWindowKnowsOnlyItsFiveKinds)
{
    const QByteArray png = testsupport::pngFile(kWidth, kHeight, {}, [](int x, int y) { return rgbaAt(x, y); });
    for (const char *name : {"window.png", "window.TIF", "window.tiff", "window.WebP"}) {
        SCOPED_TRACE(name);
        const QString path = testsupport::writeTempFile(QString::fromLatin1(name), png);
        const QString extension = QString::fromLatin1(name).section('.', -1);
        EXPECT_EQ(testsupport::failureOf([&] { loadPicture(path); }),
                  QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
        EXPECT_EQ(pictureFormatFor(extension), nullptr);
        EXPECT_NE(pictureFormatFor(extension, PictureFormats::Extract), nullptr);
    }
    // The kind is the extension's, not the content's: PNG bytes under .tif.
    EXPECT_TRUE(testsupport::failureOf([&] {
                    loadPicture(testsupport::writeTempFile("png-bytes.tif", png), PictureDecode::AtLoad, PictureFormats::Extract);
                }).startsWith("TIFF image is not valid"));
    const std::unique_ptr<Picture> picture =
        loadPicture(testsupport::writeTempFile("kind.png", png), PictureDecode::AtLoad, PictureFormats::Extract);
    EXPECT_EQ(picture->kind(), PictureKind::Png);
}

} // namespace
