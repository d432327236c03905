#include "marking/image_view.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// A 3 x 2 bitmap picture of six distinct colours.
std::unique_ptr<Picture> sixColours()
{
    Bitmap b(3, 2);
    const QRgb colours[6] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                             qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
    for (int i = 0; i < 6; ++i)
        b.setPixel(i % 3, i / 3, colours[i]);
    return std::make_unique<BitmapPicture>(b);
}

QImage rendered(ImageView &view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(ImageView, StretchRepeatsOrDropsWholePixelsOnEachAxis)
{
    ImageView view(QStringLiteral("I2"));
    auto picture = sixColours();
    const Bitmap source = *picture->surface();
    view.setPicture(std::move(picture));
    view.setStretch(true);
    const QSize sizes[] = {{6, 4}, {9, 2}, {3, 6}, {2, 1}, {7, 5}, {1, 1}};
    for (const QSize &size : sizes) {
        view.setViewWidth(size.width());
        view.setViewHeight(size.height());
        const QImage shown = rendered(view);
        ASSERT_EQ(shown.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // No smoothing: every shown pixel is one of the picture's pixels, and
                // the mapping keeps the order of rows and columns.
                const int sx = x * 3 / size.width(), sy = y * 2 / size.height();
                const QRgb got = shown.pixel(x, y);
                bool isSourceColour = false;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 3; ++i)
                        isSourceColour |= got == source.pixel(i, j);
                EXPECT_TRUE(isSourceColour) << size.width() << "x" << size.height() << " at " << x << "," << y;
                if (size.width() % 3 == 0 && size.height() % 2 == 0) { // exact multiples: blocks
                    EXPECT_EQ(got, source.pixel(sx, sy)) << x << "," << y;
                }
            }
    }
}

TEST(ImageView, NaturalSizeDrawsFromTheTopLeftAndNothingOutside)
{
    ImageView view(QStringLiteral("I2"));
    view.setViewWidth(5);
    view.setViewHeight(4);
    QPalette p = view.palette();
    p.setColor(QPalette::Window, QColor(10, 20, 30));
    view.setPalette(p);
    view.setAutoFillBackground(true);
    view.setPicture(sixColours());
    const QImage shown = rendered(view);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(2, 1), qRgb(255, 0, 255));
    EXPECT_EQ(shown.pixel(4, 3), qRgb(10, 20, 30));

    view.setViewHeight(-3); // a negative row count: an empty view
    EXPECT_EQ(view.height(), 0);
    EXPECT_EQ(view.viewHeight(), -3);
}
