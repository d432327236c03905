// TIFF files in every layout libtiff writes (depths, colour spaces, strips
// and tiles, planes, compressions, pages) decode to the colours their
// samples give; cut-short and corrupt files fail naming TIFF.
#include "source/tiff/tiff_decode.h"
#include "source/tiff/tiff_reader.h"

#include "support/raster_expectations.h"
#include "support/oriented_pictures.h"
#include "support/raster_files.h"
#include "support/regression_files.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>

namespace {

using testsupport::bytesOf;
using testsupport::alphaAt;
using testsupport::greyAt;
using testsupport::PixelSamples;
using testsupport::TiffLayout;

constexpr int kWidth = 37;
constexpr int kHeight = 21;

struct TiffCase {
    const char *name;
    TiffLayout layout;
};

TiffLayout grey(int bits, int photometric = PHOTOMETRIC_MINISBLACK)
{
    TiffLayout s;
    s.photometric = photometric;
    s.bits = bits;
    s.samplesPerPixel = 1;
    return s;
}

TiffLayout rgb(int bits = 8)
{
    TiffLayout s;
    s.bits = bits;
    return s;
}

template <typename Change>
TiffLayout with(TiffLayout s, Change change)
{
    change(s);
    return s;
}

// The samples of every case: grey, palette index, RGB or CMYK, then alpha.
PixelSamples samplesFor(const TiffLayout &layout, int x, int y)
{
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return {greyAt(x, y, layout.bits), alphaAt(x, y)};
    case PHOTOMETRIC_PALETTE:
        return {(x + 2 * y) % (1 << layout.bits)};
    case PHOTOMETRIC_SEPARATED:
        return {x * 7 % 256, y * 12 % 256, (x + y) * 5 % 256, (x * y) % 200};
    default: {
        PixelSamples s = testsupport::rgbaAt(x, y);
        const int a = s[3];
        if (layout.extraSample == EXTRASAMPLE_ASSOCALPHA)
            for (int i = 0; i < 3; ++i)
                s[std::size_t(i)] = s[std::size_t(i)] * a / 255; // premultiplied, at most the alpha
        return s;
    }
    }
}

QRgb expectedFor(const TiffLayout &layout, const PixelSamples &s)
{
    const bool alpha = layout.extraSample == EXTRASAMPLE_ASSOCALPHA || layout.extraSample == EXTRASAMPLE_UNASSALPHA;
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: {
        const int v = layout.photometric == PHOTOMETRIC_MINISWHITE ? 255 - s[0] : s[0];
        return alpha ? testsupport::rgbOverWhite(v, v, v, s[1]) : qRgb(v, v, v);
    }
    case PHOTOMETRIC_PALETTE:
        return layout.palette[std::size_t(s[0])];
    case PHOTOMETRIC_SEPARATED:
        return qRgb(testsupport::inkToRgb(s[0], s[3]), testsupport::inkToRgb(s[1], s[3]),
                    testsupport::inkToRgb(s[2], s[3]));
    default:
        if (layout.extraSample == EXTRASAMPLE_ASSOCALPHA)
            return qRgb(s[0] + 255 - s[3], s[1] + 255 - s[3], s[2] + 255 - s[3]);
        return alpha ? testsupport::rgbOverWhite(s[0], s[1], s[2], s[3]) : qRgb(s[0], s[1], s[2]);
    }
}

TEST(TiffDecode, EveryLayoutGivesItsSamples)
{
    const auto tiled = [](TiffLayout &s) { s.tileSide = 16; };
    const auto planes = [](TiffLayout &s) { s.separatePlanes = true; };
    const auto lzw = [](TiffLayout &s) { s.compression = COMPRESSION_LZW; };
    const auto deflate = [](TiffLayout &s) { s.compression = COMPRESSION_ADOBE_DEFLATE; };
    const auto predicted = [](TiffLayout &s) { s.predictor = PREDICTOR_HORIZONTAL; };
    const auto oneRowStrips = [](TiffLayout &s) { s.rowsPerStrip = 1; };
    const auto straightAlpha = [](TiffLayout &s) { s.extraSample = EXTRASAMPLE_UNASSALPHA, ++s.samplesPerPixel; };
    const auto premultipliedAlpha = [](TiffLayout &s) { s.extraSample = EXTRASAMPLE_ASSOCALPHA, ++s.samplesPerPixel; };
    const auto withPalette = [](TiffLayout &s) {
        s.photometric = PHOTOMETRIC_PALETTE;
        s.palette = testsupport::paletteOf(1 << s.bits, false);
    };
    const auto cmyk = [](TiffLayout &s) {
        s.photometric = PHOTOMETRIC_SEPARATED;
        s.samplesPerPixel = 4;
    };
    const TiffCase cases[] = {
        {"grey 1-bit", grey(1)},
        {"grey 2-bit", grey(2)},
        {"grey 4-bit", grey(4)},
        {"grey 8-bit", grey(8)},
        {"grey 16-bit", grey(16)},
        {"white-is-zero 1-bit", grey(1, PHOTOMETRIC_MINISWHITE)},
        {"white-is-zero 8-bit", grey(8, PHOTOMETRIC_MINISWHITE)},
        {"grey and alpha 8-bit", with(grey(8), straightAlpha)},
        {"grey and alpha 16-bit, tiled", with(with(grey(16), straightAlpha), tiled)},
        {"RGB 8-bit", rgb()},
        {"RGB 16-bit", rgb(16)},
        {"RGB 8-bit, one row a strip", with(rgb(), oneRowStrips)},
        {"RGB 8-bit, tiled", with(rgb(), tiled)},
        {"RGB 16-bit, tiled, LZW", with(with(rgb(16), tiled), lzw)},
        {"RGB 8-bit, LZW with prediction", with(with(rgb(), lzw), predicted)},
        {"RGB 16-bit, Deflate with prediction", with(with(rgb(16), deflate), predicted)},
        {"RGB 8-bit, PackBits", with(rgb(), [](TiffLayout &s) { s.compression = COMPRESSION_PACKBITS; })},
        {"RGB 8-bit, separate planes", with(rgb(), planes)},
        {"RGB 16-bit, separate planes, tiled, Deflate", with(with(with(rgb(16), planes), tiled), deflate)},
        {"RGBA 8-bit", with(rgb(), straightAlpha)},
        {"RGBA 8-bit premultiplied", with(rgb(), premultipliedAlpha)},
        {"RGBA 16-bit, separate planes", with(with(rgb(16), straightAlpha), planes)},
        {"palette 1-bit", with(grey(1), withPalette)},
        {"palette 4-bit", with(grey(4), withPalette)},
        {"palette 8-bit, tiled, LZW", with(with(with(grey(8), withPalette), tiled), lzw)},
        {"CMYK 8-bit", with(rgb(), cmyk)},
        {"CMYK 16-bit, separate planes", with(with(rgb(16), cmyk), planes)},
        {"three pages: the first is read", with(rgb(), [](TiffLayout &s) { s.extraPages = 2; })},
    };
    for (const TiffCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = [&](int x, int y) { return samplesFor(c.layout, x, y); };
        const QImage expected =
            testsupport::pictureOf(kWidth, kHeight, [&](int x, int y) { return expectedFor(c.layout, samples(x, y)); });
        const QByteArray tiff = testsupport::tiffFile(kWidth, kHeight, c.layout, samples);
        const QImage decoded = decodeTiff(bytesOf(tiff));
        ASSERT_EQ(decoded.format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded, expected);
    }
}

// JPEG-compressed YCbCr is lossy: near the samples, not equal.
TEST(TiffDecode, JpegCompressedYcbcrIsNearItsSamples)
{
    TiffLayout layout = rgb();
    layout.photometric = PHOTOMETRIC_YCBCR;
    layout.compression = COMPRESSION_JPEG;
    layout.rowsPerStrip = 16;
    const auto samples = [](int x, int y) -> PixelSamples { return {x * 6, y * 12, 128}; };
    const QImage decoded = decodeTiff(bytesOf(testsupport::tiffFile(kWidth, kHeight, layout, samples)));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb p = decoded.pixel(x, y);
            ASSERT_NEAR(qRed(p), x * 6, 12) << x << "," << y;
            ASSERT_NEAR(qGreen(p), y * 12, 12) << x << "," << y;
            ASSERT_NEAR(qBlue(p), 128, 12) << x << "," << y;
        }
}

QByteArray smallTiff(TiffLayout layout = rgb())
{
    return testsupport::tiffFile(kWidth, kHeight, layout, [](int x, int y) -> PixelSamples { return {x, y, x + y}; });
}

// The offset of the one strip of a single-strip classic little-endian file.
std::uint32_t firstStripOffset(const QByteArray &tiff)
{
    std::uint32_t offset = 0;
    if (const std::optional<qsizetype> at = testsupport::tiffEntryAt(tiff, TIFFTAG_STRIPOFFSETS))
        std::memcpy(&offset, tiff.constData() + *at + 8, 4);
    return offset;
}

TEST(TiffDecode, CutShortAndCorruptFilesFailNamingTiff)
{
    const QByteArray tiff = smallTiff(); // pixels first, the directory at the end
    ASSERT_EQ(firstStripOffset(tiff), 8u);
    TiffLayout lzw = rgb();
    lzw.compression = COMPRESSION_LZW;
    QByteArray corruptLzw = smallTiff(lzw);
    corruptLzw[8] = char(0xff); // the first code of the strip
    corruptLzw[9] = char(0xff);
    QByteArray badOrder = tiff;
    badOrder[0] = 'X';
    QByteArray noDirectory = tiff;
    std::memset(noDirectory.data() + 4, 0, 4);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message; // or the start of the message
    } cases[] = {
        {"empty", {}, "TIFF image is cut short"},
        {"cut in the header", tiff.left(6), "TIFF image is cut short"},
        {"cut before the directory", tiff.left(tiff.size() - 40), "TIFF image is cut short"},
        {"not a TIFF", QByteArray("XX*\0\x08\0\0\0........", 16), "TIFF image is not valid"},
        {"byte order mark wrong", badOrder, "TIFF image is not valid"},
        {"directory offset 0", noDirectory, "TIFF image is not valid"},
        {"LZW data corrupt", corruptLzw, "TIFF image is not valid ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString failure = testsupport::failureOf([&] { decodeTiff(bytesOf(c.bytes)); });
        EXPECT_TRUE(failure.startsWith(QString::fromLatin1(c.message))) << failure.toStdString();
    }
}

// A strip whose bytes run past the end of the file, as a cut-short file
// with its directory first has them.
TEST(TiffDecode, AStripPastTheEndIsACutShortFile)
{
    QByteArray tiff = smallTiff();
    const std::uint32_t pastEnd = std::uint32_t(tiff.size());
    const std::optional<qsizetype> offsets = testsupport::tiffEntryAt(tiff, TIFFTAG_STRIPOFFSETS);
    ASSERT_TRUE(offsets);
    std::memcpy(tiff.data() + *offsets + 8, &pastEnd, 4);
    EXPECT_EQ(testsupport::failureOf([&] { decodeTiff(bytesOf(tiff)); }), "TIFF image is cut short");
}

TEST(TiffDecode, HeaderSizeWhenTheDirectoryIsThere)
{
    const QByteArray tiff = smallTiff();
    const std::optional<TiffHeader> header = tiffHeader(bytesOf(tiff));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, QSize(kWidth, kHeight));
    EXPECT_EQ(header->orientation, 1);
    EXPECT_EQ(tiffHeader(bytesOf(tiff.left(100))), std::nullopt) << "the directory is at the end";
}

// A page stands upright as its Orientation says, through this reader's own
// conversion and through libtiff's RGBA interface (CIE L*a*b*) alike, in
// strips and in tiles; the header and the probe give the upright size, and
// the probe counts the turned copy decoding makes.
TEST(TiffDecode, EachOrientationStandsUpright)
{
    const auto lab = [](TiffLayout &s) { s.photometric = PHOTOMETRIC_CIELAB; };
    const auto tiled = [](TiffLayout &s) { s.tileSide = 16; };
    const TiffCase paths[] = {
        {"RGB", rgb()},
        {"RGB, tiled", with(rgb(), tiled)},
        {"CIE L*a*b*", with(rgb(), lab)},
    };
    // The samples of the upright picture, which a file of each orientation
    // stores where the orientation puts them.
    const auto upright = [](int x, int y) -> PixelSamples { return {x * 6, y * 12, (x * y) % 256}; };
    for (const TiffCase &path : paths) {
        const QImage truth = decodeTiff(bytesOf(testsupport::tiffFile(kWidth, kHeight, path.layout, upright)));
        ASSERT_EQ(truth.size(), QSize(kWidth, kHeight));
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << path.name << ", orientation " << orientation);
            TiffLayout layout = path.layout;
            layout.orientation = orientation;
            const bool swapped = orientation >= 5;
            const int storedWidth = swapped ? kHeight : kWidth, storedHeight = swapped ? kWidth : kHeight;
            const QByteArray tiff = testsupport::tiffFile(storedWidth, storedHeight, layout, [&](int c, int r) {
                const QPoint at = testsupport::uprightPlace(orientation, c, r, kWidth, kHeight);
                return upright(at.x(), at.y());
            });
            const QImage decoded = decodeTiff(bytesOf(tiff));
            EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
            EXPECT_EQ(decoded, truth);
            const std::optional<TiffHeader> header = tiffHeader(bytesOf(tiff));
            ASSERT_TRUE(header);
            EXPECT_EQ(header->size, QSize(kWidth, kHeight));
            EXPECT_EQ(header->orientation, orientation);
            const std::optional<PictureProbe> probe = probeTiffPicture(bytesOf(tiff));
            ASSERT_TRUE(probe);
            EXPECT_EQ(QSize(probe->width, probe->height), QSize(kWidth, kHeight));
            EXPECT_EQ(probe->decodeBytes, orientation == 1 ? 0u : std::uint64_t(kWidth) * kHeight * 4);
        }
    }
}

} // namespace

// Inputs the fuzz target found. One has 5889 x 45337 pixels in tiles of
// 196885 x 16, whose decoding would cost thirty times the picture.
TEST(TiffDecode, FuzzRegressionsLoadOrFailCleanly)
{
    testsupport::expectRegressionFilesLoadOrFailCleanly("tiff", readTiffPicture);
    QFile wide(QStringLiteral(FLATORA_SOURCE_DIR "/tests/source/fuzz-regressions/tiff/wide-tiles-signed-samples.tif"));
    ASSERT_TRUE(wide.open(QIODevice::ReadOnly));
    const QByteArray bytes = wide.readAll();
    EXPECT_EQ(testsupport::failureOf([&] { decodeTiff(bytesOf(bytes)); }),
              "TIFF image is not valid (tiles of 196885 x 16 pixels for a picture of 5889 x 45337)");
}
