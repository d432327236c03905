#include "extract/bmp24_encoder.h"
#include "extract/bmp_writer.h"

#include "core/failure.h"
#include "source/bmp/bmp_reader.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Failure messages in test output as text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

std::uint32_t u32At(const QByteArray &file, qsizetype offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(file.at(offset + i));
    return value;
}

std::uint16_t u16At(const QByteArray &file, qsizetype offset)
{
    return std::uint16_t(std::uint8_t(file.at(offset)) | std::uint8_t(file.at(offset + 1)) << 8);
}

std::int32_t i32At(const QByteArray &file, qsizetype offset)
{
    return std::int32_t(u32At(file, offset));
}

using testsupport::failureOf;

struct Size {
    int width;
    int height;
};

// Odd widths give every amount of row padding: 1 -> 1 byte, 2 -> 2, 3 -> 3, 5 -> 1.
const Size kSizes[] = {{1, 1}, {2, 1}, {3, 1}, {5, 1}, {4, 1}, {1, 6}, {2, 3},
                       {3, 7}, {5, 4}, {4, 2}, {7, 5}, {33, 9}};

TEST(BmpWriter, HeaderFieldsForOddSizes)
{
    for (const Size s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const QByteArray file = encodeBmp24(testsupport::patternBitmap(s.width, s.height));
        const std::uint32_t row = std::uint32_t((s.width * 3 + 3) / 4 * 4);
        const std::uint32_t image = row * std::uint32_t(s.height);
        ASSERT_EQ(file.size(), qsizetype(54 + image));

        EXPECT_EQ(file.left(2), QByteArray("BM"));              // signature
        EXPECT_EQ(u32At(file, 2), 54 + image);                  // file size
        EXPECT_EQ(u16At(file, 6), 0);                           // reserved
        EXPECT_EQ(u16At(file, 8), 0);                           // reserved
        EXPECT_EQ(u32At(file, 10), 54u);                        // pixel data offset
        EXPECT_EQ(u32At(file, 14), 40u);                        // header size
        EXPECT_EQ(i32At(file, 18), s.width);                    // width
        EXPECT_EQ(i32At(file, 22), s.height);                   // height, bottom-up
        EXPECT_EQ(u16At(file, 26), 1);                          // planes
        EXPECT_EQ(u16At(file, 28), 24);                         // bits per pixel
        EXPECT_EQ(u32At(file, 30), 0u);                         // compression
        EXPECT_EQ(u32At(file, 34), image);                      // image size
        EXPECT_EQ(i32At(file, 38), 0);                          // horizontal resolution
        EXPECT_EQ(i32At(file, 42), 0);                          // vertical resolution
        EXPECT_EQ(u32At(file, 46), 0u);                         // colours used
        EXPECT_EQ(u32At(file, 50), 0u);                         // important colours

        for (int y = 0; y < s.height; ++y)
            for (std::uint32_t pad = std::uint32_t(s.width) * 3; pad < row; ++pad)
                EXPECT_EQ(file.at(54 + y * row + pad), 0) << "padding of stored row " << y;
    }
}

TEST(BmpWriter, PixelsAreStoredBottomRowFirstAsBlueGreenRed)
{
    Bitmap bitmap(3, 2);
    bitmap.setPixel(0, 0, qRgb(0x01, 0x02, 0x03));
    bitmap.setPixel(1, 0, qRgb(0x04, 0x05, 0x06));
    bitmap.setPixel(2, 0, qRgb(0x07, 0x08, 0x09));
    bitmap.setPixel(0, 1, qRgb(0xa1, 0xa2, 0xa3));
    bitmap.setPixel(1, 1, qRgb(0xb1, 0xb2, 0xb3));
    bitmap.setPixel(2, 1, qRgb(0xc1, 0xc2, 0xc3));

    const QByteArray expected = QByteArray::fromHex("a3a2a1" "b3b2b1" "c3c2c1" "000000" // bottom row
                                                    "030201" "060504" "090807" "000000");
    EXPECT_EQ(encodeBmp24(bitmap).mid(54).toHex(), expected.toHex());
}

TEST(BmpWriter, EncoderGivesTheSameBytesInPiecesOfAnySize)
{
    // 24-byte rows, 3 of them padding; 100-byte rows, 1 of them padding, most
    // pixels encoded four at a time.
    for (const Bitmap &bitmap : {testsupport::patternBitmap(7, 5), testsupport::patternBitmap(33, 9)}) {
        const QByteArray whole = encodeBmp24(bitmap);
        for (const std::size_t piece : {1, 2, 4, 5, 53, 54, 55, 97, 4096}) {
            SCOPED_TRACE(testing::Message() << bitmap.width() << " wide, pieces of " << piece);
            Bmp24Encoder encoder(bitmap);
            QByteArray pieces;
            std::vector<std::uint8_t> buffer(piece);
            while (!encoder.atEnd()) {
                const std::size_t n = encoder.read(buffer);
                ASSERT_GT(n, 0u);
                ASSERT_TRUE(n == piece || encoder.atEnd());
                pieces.append(reinterpret_cast<const char *>(buffer.data()), qsizetype(n));
            }
            EXPECT_EQ(pieces, whole);
            EXPECT_EQ(encoder.read(buffer), 0u);
        }
    }
}

TEST(BmpWriter, LayoutArithmeticAtTheLimits)
{
    struct Case {
        std::int64_t width, height;
        std::uint32_t row, file;
    };
    const Case cases[] = {
        {1, kMaxBitmapPixels, 4, 54 + 4 * std::uint32_t(kMaxBitmapPixels)},                  // most padding
        {kMaxBitmapPixels, 1, 3 * std::uint32_t(kMaxBitmapPixels), 54 + 3 * std::uint32_t(kMaxBitmapPixels)},
        {16384, 16384, 49152, 54 + 49152u * 16384u},
        {5, kMaxBitmapPixels / 5, 16, 54 + 16 * std::uint32_t(kMaxBitmapPixels / 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Bmp24Layout layout = bmp24Layout(c.width, c.height);
        EXPECT_EQ(layout.rowBytes, c.row);
        EXPECT_EQ(layout.imageBytes, c.file - 54);
        EXPECT_EQ(layout.fileBytes, c.file);
    }

    const QString tooLarge = failureOf([] { bmp24Layout(kMaxBitmapPixels + 1, 1); });
    EXPECT_TRUE(tooLarge.contains("too large")) << tooLarge.toStdString();
    EXPECT_TRUE(failureOf([] { bmp24Layout(65536, 65536); }).contains("too large"));
    EXPECT_TRUE(failureOf([] { bmp24Layout(std::int64_t(1) << 31, std::int64_t(1) << 31); }).contains("too large"));
}

TEST(BmpWriter, EmptyBitmapsAreRefused)
{
    EXPECT_EQ(failureOf([] { encodeBmp24(Bitmap()); }), "There is no texture to save");
    EXPECT_EQ(failureOf([] { encodeBmp24(Bitmap(0, 5)); }), "There is no texture to save");
    EXPECT_EQ(failureOf([] { encodeBmp24(Bitmap(5, 0)); }), "There is no texture to save");
    EXPECT_EQ(failureOf([] { bmp24Layout(0, 0); }), "There is no texture to save");
    EXPECT_EQ(failureOf([] { bmp24Layout(-1, -1); }), "There is no texture to save");
}

TEST(BmpWriter, ProjectReaderReadsTheFileBack)
{
    for (const Size s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const Bitmap bitmap = testsupport::patternBitmap(s.width, s.height);
        const QByteArray file = encodeBmp24(bitmap);
        const std::unique_ptr<Picture> picture =
            readBmpPicture(std::span(reinterpret_cast<const std::uint8_t *>(file.constData()), std::size_t(file.size())));
        ASSERT_EQ(picture->kind(), PictureKind::Bitmap);
        ASSERT_NE(picture->surface(), nullptr);
        EXPECT_EQ(*picture->surface(), bitmap);
    }
}

// ImageMagick as an independent reader: format, size and depth from identify,
// the pixels top-down as R, G, B bytes from convert.
TEST(BmpWriter, ImageMagickReadsTheFileBack)
{
    for (const Size s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const Bitmap bitmap = testsupport::patternBitmap(s.width, s.height);
        const QString path = testsupport::writeTempFile(QStringLiteral("magick_%1x%2.bmp").arg(s.width).arg(s.height),
                                                        encodeBmp24(bitmap));
        ASSERT_FALSE(path.isEmpty());

        QByteArray info;
        ASSERT_EQ(testsupport::runProgram("identify", {"-format", "%m %w %h %z", path}, &info), 0);
        EXPECT_EQ(info.toStdString(), QStringLiteral("BMP3 %1 %2 8").arg(s.width).arg(s.height).toStdString());

        QByteArray rgb;
        ASSERT_EQ(testsupport::runProgram("convert", {path, "-depth", "8", "rgb:-"}, &rgb), 0);
        ASSERT_EQ(rgb.size(), qsizetype(s.width) * s.height * 3);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const qsizetype at = (qsizetype(y) * s.width + x) * 3;
                const QRgb read = qRgb(std::uint8_t(rgb[at]), std::uint8_t(rgb[at + 1]), std::uint8_t(rgb[at + 2]));
                ASSERT_EQ(read, bitmap.pixel(x, y)) << "pixel " << x << ", " << y;
            }
    }
}

} // namespace
