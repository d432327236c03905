// A bitmap file's picture drawn for a region against the same picture drawn
// whole: the region's pixels the same for every layout and compression, the
// rows and columns outside it left alone where the file allows.
#include "core/image_buffer.h"
#include "source/bmp/bmp_reader.h"
#include "support/bmp_builder.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace testsupport;

namespace {

constexpr QRgb kUnwritten = 0xff123456u; // RGB32 reads back with alpha 255
constexpr int kWidth = 37, kHeight = 23; // rows of every padding

std::uint32_t noise(int x, int y)
{
    std::uint32_t v = std::uint32_t(x * 7919 + y * 104729 + 17);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

std::vector<QRgb> palette(int entries)
{
    std::vector<QRgb> p;
    for (int i = 0; i < entries; ++i)
        p.push_back(0xff000000u | (noise(i, 99) & 0xffffff));
    return p;
}

// Rows of `bits` per pixel from the top, each padded; `topDown` keeps that order.
QByteArray rowsOf(int bits, bool topDown)
{
    std::vector<QByteArray> rows;
    for (int y = 0; y < kHeight; ++y) {
        QByteArray row((kWidth * bits + 7) / 8, '\0');
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t v = noise(x, y);
            switch (bits) {
            case 1: row[x / 8] = char(row[x / 8] | (v & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] = char(row[x / 2] | (v & 15) << (x % 2 ? 0 : 4)); break;
            default:
                for (int b = 0; b < bits / 8; ++b)
                    row[x * bits / 8 + b] = char(v >> (8 * b));
            }
        }
        rows.push_back(row);
    }
    if (!topDown)
        std::reverse(rows.begin(), rows.end());
    return padRows(rows);
}

DibLayout layout(int bits, bool topDown, std::uint32_t compression = kBiRgb)
{
    DibLayout d;
    d.width = kWidth;
    d.height = topDown ? -kHeight : kHeight;
    d.bitCount = std::uint16_t(bits);
    d.compression = compression;
    if (bits <= 8)
        d.palette = palette(1 << bits);
    d.pixels = rowsOf(bits, topDown);
    return d;
}

// An RLE stream from the bottom row: runs, absolute blocks, a delta and end-of-lines.
DibLayout rle(int bits)
{
    DibLayout d;
    d.width = kWidth;
    d.height = kHeight;
    d.bitCount = std::uint16_t(bits);
    d.compression = bits == 8 ? kBiRle8 : kBiRle4;
    d.palette = palette(1 << bits);
    QByteArray data;
    for (int y = 0; y < kHeight; ++y) {
        if (y == 9) { // a delta: 3 right, 2 up, leaving pixels black
            data += raw({0, 2, 3, 2});
            y += 2;
        }
        data += raw({12, int(noise(1, y) & 0x77)});
        data += raw({0, 4, int(noise(2, y) & 0x77), int(noise(3, y) & 0x77), int(noise(4, y) & 0x77),
                     int(noise(5, y) & 0x77)});
        data += raw({9, int(noise(6, y) & 0x77), 0, 0});
    }
    data += raw({0, 1});
    d.pixels = data;
    return d;
}

struct FileCase {
    const char *name;
    QByteArray bmp;
    bool partial; // converts only the region
};

std::vector<FileCase> files()
{
    DibLayout masked16 = layout(16, false, kBiBitFields);
    masked16.headerSize = 40;
    masked16.masks = {0xf800, 0x07e0, 0x001f, 0};
    masked16.masksAfterHeader = 3;
    DibLayout masked32 = layout(32, true, kBiBitFields);
    masked32.masks = {0x3ff00000, 0x000ffc00, 0x000003ff, 0};
    masked32.masksAfterHeader = 3;
    return {
        {"24-bit bottom-up", bmpFile(layout(24, false)), true},
        {"24-bit top-down", bmpFile(layout(24, true)), true},
        {"32-bit", bmpFile(layout(32, false)), true},
        {"16-bit 555", bmpFile(layout(16, true)), true},
        {"16-bit 565 masks", bmpFile(masked16), true},
        {"32-bit 10-bit masks", bmpFile(masked32), true},
        {"8-bit palette", bmpFile(layout(8, false)), true},
        {"4-bit palette", bmpFile(layout(4, true)), true},
        {"1-bit palette", bmpFile(layout(1, false)), true},
        {"RLE8", bmpFile(rle(8)), false},
        {"RLE4", bmpFile(rle(4)), false},
    };
}

const PixelRect kRegions[] = {
    {0, 0, 5, 4},                      // top-left corner
    {30, 18, kWidth, kHeight},         // bottom-right corner
    {7, 0, 8, kHeight},                // one column, every row
    {3, 11, 29, 12},                   // one row
    {13, 9, 14, 10},                   // one pixel
    {-5, 5, 9, 30},                    // partly outside
    {50, 50, 60, 60},                  // wholly outside
    {0, 0, kWidth, kHeight},           // the whole picture
};

TEST(DibRegion, EveryRegionGivesThePixelsOfTheWholePicture)
{
    for (const FileCase &file : files()) {
        SCOPED_TRACE(file.name);
        const std::unique_ptr<Picture> wholePicture = readBmpPicture(bytesOf(file.bmp));
        Bitmap whole(kWidth, kHeight);
        wholePicture->drawOnto(whole);
        for (const PixelRect &r : kRegions) {
            SCOPED_TRACE(testing::Message() << r.left << ", " << r.top << " to " << r.right << ", " << r.bottom);
            const std::unique_ptr<Picture> picture = readBmpPicture(bytesOf(file.bmp));
            ASSERT_TRUE(picture->drawsRegions());
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            image.fill(kUnwritten);
            Bitmap target(image);
            picture->drawRegionOnto(target, r);
            const PixelRect in = r.clippedTo(::wholePicture(kWidth, kHeight));
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const bool inside = x >= in.left && x < in.right && y >= in.top && y < in.bottom;
                    if (inside || !file.partial)
                        ASSERT_EQ(target.pixel(x, y), whole.pixel(x, y)) << x << ", " << y;
                    else
                        ASSERT_EQ(target.image().pixel(x, y), kUnwritten) << x << ", " << y;
                }
        }
    }
}

TEST(DibRegion, SeveralRegionsConvertEachAndNothingBetween)
{
    const std::vector<PixelRect> regions{{0, 0, 4, 3}, {30, 18, 36, 22}};
    for (const FileCase &file : files()) {
        SCOPED_TRACE(file.name);
        const std::unique_ptr<Picture> whole = readBmpPicture(bytesOf(file.bmp));
        Bitmap expected(kWidth, kHeight);
        whole->drawOnto(expected);
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(kUnwritten);
        Bitmap target(image);
        readBmpPicture(bytesOf(file.bmp))->drawRegionsOnto(target, regions);
        for (const PixelRect &r : regions)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ASSERT_EQ(target.pixel(x, y), expected.pixel(x, y)) << x << ", " << y;
        EXPECT_EQ(target.image().pixel(15, 10) == kUnwritten, file.partial);
    }
}

TEST(DibRegion, APictureDrawnWholeOnceDrawsWholeAfterwards)
{
    const QByteArray bmp = bmpFile(layout(24, false));
    const std::unique_ptr<Picture> picture = readBmpPicture(bytesOf(bmp));
    ASSERT_NE(picture->surface(), nullptr); // the drawing surface converts every pixel
    EXPECT_FALSE(picture->drawsRegions());
    Bitmap target(kWidth, kHeight);
    picture->drawRegionOnto(target, {1, 1, 2, 2});
    EXPECT_TRUE(target.image() == picture->surface()->image());
}

// Resident memory of this process, in bytes.
std::int64_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
}

TEST(DibRegion, RegionBuffersTakeMemoryOnlyWhereWritten)
{
    // 8192 x 8192 at 4 bytes: 256 MiB of addresses; the region read and
    // written, and pixels far from it read (they are 0).
    const PixelRect region{4000, 4000, 4100, 4030};
    const std::int64_t before = residentBytes();
    ASSERT_GT(before, 0);
    QImage image = newRegionImageBuffer(8192, 8192, QImage::Format_RGB32, region);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.constScanLine(0)[0], 0);
    EXPECT_EQ(reinterpret_cast<const QRgb *>(image.constScanLine(8191))[8191], 0u);
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgb(1, 2, 3);
    EXPECT_EQ(image.pixel(4099, 4029), qRgb(1, 2, 3));
    const std::int64_t grown = residentBytes() - before;
    EXPECT_LT(grown, std::int64_t(8) << 20) << "the untouched pages of the 256 MiB are not backed";
    EXPECT_GE(regionImageBytes(8192, region), std::int64_t(region.width()) * 4 * region.height());
    EXPECT_LE(regionImageBytes(8192, region), std::int64_t(region.height()) * 2 * 4096);
}

} // namespace
