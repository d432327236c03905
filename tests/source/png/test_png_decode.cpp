// PNG files of every colour type and bit depth, written by libpng, decode to
// the colours their samples give (16-bit rounded, alpha drawn onto white);
// cut-short and corrupt files fail naming PNG.
#include "source/png/png_decode.h"

#include "support/raster_expectations.h"
#include "support/raster_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

namespace {

using testsupport::bytesOf;
using testsupport::PixelSamples;

constexpr int kWidth = 37;
constexpr int kHeight = 21;

struct PngCase {
    const char *name;
    int colourType;
    int bits;
    bool interlaced = false;
    bool paletteAlpha = false;
    bool transparentColour = false;
};

TEST(PngDecode, EveryColourTypeAndDepthGivesItsSamplesOnWhite)
{
    const PngCase cases[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2},
        {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16},
        {"grey 8-bit with a transparent grey", PNG_COLOR_TYPE_GRAY, 8, false, false, true},
        {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16},
        {"RGB 8-bit interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        {"RGB 8-bit with a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, false, true},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"RGBA 16-bit interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
        {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2},
        {"palette 4-bit", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette 8-bit", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette 8-bit with alpha", PNG_COLOR_TYPE_PALETTE, 8, false, true},
    };
    for (const PngCase &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PngLayout layout;
        layout.colourType = c.colourType;
        layout.bits = c.bits;
        layout.interlaced = c.interlaced;
        const int entries = std::min(1 << c.bits, 40);
        if (c.colourType == PNG_COLOR_TYPE_PALETTE)
            layout.palette = testsupport::paletteOf(entries, c.paletteAlpha);
        const auto samples = [&](int x, int y) -> PixelSamples {
            const int grey = testsupport::greyAt(x, y, c.bits);
            switch (c.colourType) {
            case PNG_COLOR_TYPE_GRAY:
                return {grey};
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                return {grey, testsupport::alphaAt(x, y)};
            case PNG_COLOR_TYPE_PALETTE:
                return {(x + 2 * y) % entries};
            default:
                return testsupport::rgbaAt(x, y);
            }
        };
        // The colour tRNS makes transparent: that of pixel (1, 0).
        const PixelSamples marked = samples(1, 0);
        if (c.transparentColour)
            layout.transparent = c.colourType == PNG_COLOR_TYPE_GRAY ? std::vector<int>{marked[0]}
                                                                   : std::vector<int>{marked[0], marked[1], marked[2]};
        const QImage expected = testsupport::pictureOf(kWidth, kHeight, [&](int x, int y) {
            const PixelSamples s = samples(x, y);
            if (c.transparentColour && s[0] == marked[0] &&
                (c.colourType == PNG_COLOR_TYPE_GRAY || (s[1] == marked[1] && s[2] == marked[2])))
                return qRgb(255, 255, 255);
            switch (c.colourType) {
            case PNG_COLOR_TYPE_GRAY:
                return qRgb(s[0], s[0], s[0]);
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                return testsupport::rgbOverWhite(s[0], s[0], s[0], s[1]);
            case PNG_COLOR_TYPE_PALETTE: {
                const QRgb p = layout.palette[std::size_t(s[0])];
                return testsupport::rgbOverWhite(qRed(p), qGreen(p), qBlue(p), qAlpha(p));
            }
            case PNG_COLOR_TYPE_RGB:
                return qRgb(s[0], s[1], s[2]);
            default:
                return testsupport::rgbOverWhite(s[0], s[1], s[2], s[3]);
            }
        });
        const QByteArray png = testsupport::pngFile(kWidth, kHeight, layout, samples);
        const QImage decoded = decodePng(bytesOf(png));
        ASSERT_EQ(decoded.format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded, expected);
    }
}

QByteArray smallRgbPng()
{
    testsupport::PngLayout layout;
    return testsupport::pngFile(kWidth, kHeight, layout, [](int x, int y) -> PixelSamples { return {x, y, x + y}; });
}

TEST(PngDecode, CutShortAndCorruptFilesFailNamingPng)
{
    const QByteArray png = smallRgbPng();
    QByteArray badCrc = png;
    badCrc[29] = char(badCrc[29] ^ 1); // in IHDR's CRC
    QByteArray badData = png;
    for (qsizetype i = 45; i < badData.size() - 20; ++i)
        badData[i] = char(0x55); // the compressed pixels
    const auto withSize = [&](std::uint32_t width, std::uint32_t height) {
        QByteArray sized = png;
        for (int i = 0; i < 4; ++i) {
            sized[16 + i] = char(width >> (24 - 8 * i));
            sized[20 + i] = char(height >> (24 - 8 * i));
        }
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(sized.constData()) + 12, 17);
        for (int i = 0; i < 4; ++i)
            sized[29 + i] = char(crc >> (24 - 8 * i));
        return sized;
    };
    const QByteArray wide = withSize(0x7f000000, kHeight); // over the pixel limit
    // Rows that no deflate stream of the file's size could hold: refused
    // before the picture is made.
    const QByteArray large = withSize(16000, 16000);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"empty", {}, "PNG image is cut short"},
        {"half the signature", png.left(4), "PNG image is cut short"},
        {"not a PNG", QByteArray("GIF89a........................"), "PNG image is not valid"},
        {"cut in IHDR", png.left(20), "PNG image is cut short"},
        {"cut in the pixels", png.left(png.size() / 2), "PNG image is cut short"},
        {"cut before IEND", png.left(png.size() - 12), nullptr},
        {"IHDR's CRC wrong", badCrc, "PNG image is not valid (IHDR: CRC error)"},
        {"pixels corrupt", badData, nullptr},
        {"width beyond the limit", wide, nullptr},
        {"16000 x 16000 in a few hundred bytes", large, "PNG image is cut short"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString failure = testsupport::failureOf([&] { decodePng(bytesOf(c.bytes)); });
        if (c.message)
            EXPECT_EQ(failure, c.message);
        else if (std::string(c.name) == "cut before IEND")
            EXPECT_EQ(failure, "(no failure)") << "the pixels are whole";
        else if (std::string(c.name) == "width beyond the limit")
            EXPECT_TRUE(failure.startsWith("Picture of ") && failure.contains("is too large")) << failure.toStdString();
        else
            EXPECT_TRUE(failure.startsWith("PNG image is not valid (")) << failure.toStdString();
    }
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data, bool goodCrc = true)
{
    for (int i = 0; i < 4; ++i)
        png.append(char(std::uint32_t(data.size()) >> (24 - 8 * i)));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size())) ^ (goodCrc ? 0 : 1);
    for (int i = 0; i < 4; ++i)
        png.append(char(crc >> (24 - 8 * i)));
}

// Image data that goes on past the rows (here 64 MiB of zeros, 65 KiB of
// them in a second IDAT whose CRC is wrong) is read no further than a whole
// file's end would be: it is not inflated, and its CRC is never checked.
TEST(PngDecode, ImageDataPastTheLastRowIsNotRead)
{
    constexpr int side = 8;
    QByteArray rows;
    for (int y = 0; y < side; ++y) {
        rows.append(char(0)); // no filter
        for (int x = 0; x < side; ++x)
            rows.append(char(x * 30)).append(char(y * 30)).append(char(7));
    }
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    QByteArray first(4096, 0);
    z.next_in = reinterpret_cast<Bytef *>(rows.data());
    z.avail_in = uInt(rows.size());
    z.next_out = reinterpret_cast<Bytef *>(first.data());
    z.avail_out = uInt(first.size());
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    first.resize(first.size() - qsizetype(z.avail_out));
    QByteArray zeros(1 << 16, 0), rest;
    char out[4096];
    for (int i = 0; i <= 1024; ++i) {
        z.next_in = reinterpret_cast<Bytef *>(zeros.data());
        z.avail_in = i < 1024 ? uInt(zeros.size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, i < 1024 ? Z_NO_FLUSH : Z_FINISH);
            rest.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", QByteArray("\0\0\0\x08\0\0\0\x08\x08\x02\0\0\0", 13));
    appendChunk(png, "IDAT", first);
    appendChunk(png, "IDAT", rest, false);
    appendChunk(png, "IEND", {});
    QImage decoded;
    EXPECT_EQ(testsupport::failureOf([&] { decoded = decodePng(bytesOf(png)); }), "(no failure)");
    ASSERT_EQ(decoded.size(), QSize(side, side));
    EXPECT_EQ(decoded.pixel(3, 5), qRgb(90, 150, 7));
}

TEST(PngDecode, HeaderSizeComesFromIhdr)
{
    const QByteArray png = smallRgbPng();
    EXPECT_EQ(pngHeaderSize(bytesOf(png.left(24))), QSize(kWidth, kHeight));
    EXPECT_EQ(pngHeaderSize(bytesOf(png.left(23))), std::nullopt);
    EXPECT_EQ(pngHeaderSize(bytesOf(QByteArray(40, 'x'))), std::nullopt);
}

} // namespace
