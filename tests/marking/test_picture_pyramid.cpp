#include "marking/picture_pyramid.h"

#include <QImage>

#include <gtest/gtest.h>

#include <random>

namespace {

QImage noise(int width, int height, QImage::Format format, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = format == QImage::Format_RGB32 ? 255 : int(random() % 256);
            const int r = int(random() % 256) * a / 255, g = int(random() % 256) * a / 255, b = int(random() % 256) * a / 255;
            image.setPixel(x, y, qRgba(r, g, b, a)); // premultiplied values for the premultiplied format
        }
    return image;
}

} // namespace

// Each pixel of a level is the rounded mean of each byte of its 2 x 2 block;
// at an odd edge the block repeats its last column or row.
TEST(PicturePyramid, HalvesByTheMeanOfEachBlock)
{
    QImage base(3, 3, QImage::Format_ARGB32_Premultiplied);
    const QRgb pixels[9] = {qRgba(0, 0, 0, 0),     qRgba(4, 8, 12, 16),  qRgba(200, 100, 50, 255),
                            qRgba(1, 1, 1, 1),     qRgba(255, 255, 255, 255), qRgba(10, 20, 30, 40),
                            qRgba(90, 60, 30, 255), qRgba(2, 3, 4, 5),   qRgba(255, 0, 255, 255)};
    for (int i = 0; i < 9; ++i)
        base.setPixel(i % 3, i / 3, pixels[i]);
    PicturePyramid pyramid;
    pyramid.setBase(&base);
    const QImage &half = pyramid.level(1);
    ASSERT_EQ(half.size(), QSize(2, 2));
    auto mean = [](QRgb a, QRgb b, QRgb c, QRgb d) {
        auto m = [](int p, int q, int r, int s) { return (p + q + r + s + 2) / 4; };
        return qRgba(m(qRed(a), qRed(b), qRed(c), qRed(d)), m(qGreen(a), qGreen(b), qGreen(c), qGreen(d)),
                     m(qBlue(a), qBlue(b), qBlue(c), qBlue(d)), m(qAlpha(a), qAlpha(b), qAlpha(c), qAlpha(d)));
    };
    EXPECT_EQ(half.pixel(0, 0), mean(pixels[0], pixels[1], pixels[3], pixels[4]));
    EXPECT_EQ(half.pixel(1, 0), mean(pixels[2], pixels[2], pixels[5], pixels[5]));
    EXPECT_EQ(half.pixel(0, 1), mean(pixels[6], pixels[7], pixels[6], pixels[7]));
    EXPECT_EQ(half.pixel(1, 1), pixels[8]);
    EXPECT_EQ(pyramid.level(2).size(), QSize(1, 1));
    EXPECT_EQ(pyramid.level(3).size(), QSize(1, 1));
}

// A change of part of the picture carried down gives the levels a pyramid
// made afresh from the changed picture has, for opaque, premultiplied and
// other formats (converted first).
TEST(PicturePyramid, UpdatesMatchAFreshPyramid)
{
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB888};
    const QRect changes[] = {{0, 0, 1, 1}, {36, 22, 1, 1}, {5, 3, 7, 9}, {30, 0, 20, 40}, {-4, -4, 8, 8}};
    for (const QImage::Format format : formats) {
        QImage base = noise(37, 23, QImage::Format_RGB32, 7).convertToFormat(format);
        PicturePyramid kept;
        kept.setBase(&base);
        for (int level = 1; level <= 5; ++level)
            kept.level(level);
        const qsizetype bytes = kept.bytes();
        unsigned seed = 11;
        for (const QRect &change : changes) {
            const QImage patch = noise(change.width(), change.height(), QImage::Format_RGB32, seed++);
            for (int y = 0; y < patch.height(); ++y)
                for (int x = 0; x < patch.width(); ++x)
                    if (base.rect().contains(change.x() + x, change.y() + y))
                        base.setPixel(change.x() + x, change.y() + y, patch.pixel(x, y));
            kept.update(change);
            PicturePyramid fresh;
            fresh.setBase(&base);
            for (int level = 1; level <= 5; ++level)
                ASSERT_EQ(kept.level(level), fresh.level(level))
                    << "format " << int(format) << ", level " << level << ", change at " << change.x() << ","
                    << change.y();
        }
        EXPECT_EQ(kept.bytes(), bytes) << "updates make no new copies";
    }
}
