/*
 * Checks what an ImageView paints and how it maps points, by rendering it to an image and
 * comparing pixels with the bitmap it was given. The tests cover stretching, natural size, zooming
 * by powers of two, and repainting after the picture has been drawn on. Each builds its own view,
 * so no state passes between them.
 */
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

// Painted off screen by grab, so the view need not be shown. RGB32 makes the pixels opaque, which
// lets them be compared directly with qRgb values.
QImage rendered(ImageView &view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(ImageView, StretchRepeatsOrDropsWholePixelsOnEachAxis)
{
    ImageView view(QStringLiteral("I2"));
    auto picture = sixColours();
    // Copied now, because the picture is about to be moved into the view.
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
                // At 9 x 2, x = 5 maps to column 5 * 3 / 9 = 1. For the other sizes, such as 7 x
                // 5, which pixel is repeated or dropped is left open.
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

// Zoomed by powers of two the view takes the zoomed size; magnified, each
// picture pixel is a square of whole pixels; reduced, it shows the halved
// copies; presses map back to the picture pixel under them.
TEST(ImageView, ZoomShowsWholePixelsOrHalvedCopies)
{
    Bitmap b(13, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            b.setPixel(x, y, qRgb(x * 19, y * 36, (x * y) % 256));
    ImageView view(QStringLiteral("I1"));
    view.setAutoSize(true);
    view.setPicture(std::make_unique<BitmapPicture>(b));
    for (const int step : {3, 1, 0, -1, -2, -4}) {
        view.setZoomStep(step);
        ASSERT_EQ(view.zoomStep(), step);
        const QImage shown = rendered(view);
        // Reduced sizes round up: at step -2, 13 x 7 becomes 4 x 2, since (13 + 3) >> 2 = 4 and (7
        // + 3) >> 2 = 2.
        const QSize expected = step >= 0 ? QSize(13 << step, 7 << step)
                                         : QSize((13 + (1 << -step) - 1) >> -step, (7 + (1 << -step) - 1) >> -step);
        ASSERT_EQ(shown.size(), expected) << "step " << step;
        PicturePyramid pyramid;
        pyramid.setBase(&b.image());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb want = step >= 0 ? b.pixel(x >> step, y >> step) : pyramid.level(-step).pixel(x, y);
                ASSERT_EQ(shown.pixel(x, y), want) << "step " << step << " at " << x << "," << y;
            }
        if (step >= 0) {
            // The last column of a magnified square still belongs to its pixel: at step 3, view x
            // 47 gives 47 >> 3 = 5.
            EXPECT_EQ(view.toPicture(QPoint(5 << step, 3 << step) + QPoint((1 << step) - 1, 0)), QPoint(5, 3));
        } else {
            // A reduced pixel maps to the first picture pixel it covers, (8, 4) at step -2. At -4
            // the result (32, 16) lies beyond the 13 x 7 picture, so the mapping does not clamp.
            EXPECT_EQ(view.toPicture(QPoint(2, 1)), QPoint(2 << -step, 1 << -step));
        }
        // Both coordinates are multiples of 16, the strongest reduction used here, so the round
        // trip loses nothing at any step.
        EXPECT_EQ(view.toPicture(view.fromPicture(QPoint(-32, 16))), QPoint(-32, 16)) << "step " << step;
    }
    view.setZoomStep(9);
    EXPECT_EQ(view.zoomStep(), kMaxZoomStep);
    view.setZoomStep(-9);
    EXPECT_EQ(view.zoomStep(), kMinZoomStep);
    view.setZoomStep(0);
    EXPECT_EQ(view.toPicture(QPoint(65535 + 40, -3)), QPoint(65535 + 40, -3)) << "1:1 maps every value to itself";
}

// A drawing on the picture shows at every zoom without a full rescale: the
// reduced copies follow the change.
TEST(ImageView, DrawingsShowWhileZoomed)
{
    Bitmap b(64, 48);
    b.fill(qRgb(200, 200, 200));
    ImageView view(QStringLiteral("I1"));
    view.setAutoSize(true);
    view.setPicture(std::make_unique<BitmapPicture>(b));
    for (const int step : {-2, 2}) {
        view.setZoomStep(step);
        rendered(view); // copies made
        Bitmap &surface = *view.picture()->surface();
        for (int y = 8; y < 16; ++y)
            for (int x = 20; x < 28; ++x)
                surface.setPixel(x, y, qRgb(0, 0, 255));
        // The pixels were written straight to the surface, so the view has to be told which area
        // changed; the rectangle matches the loops.
        view.pictureChanged(QRect(20, 8, 8, 8));
        const QImage shown = rendered(view);
        // At step -2 this point falls in the reduced pixel for columns 20 to 23 and rows 8 to 11,
        // all blue, so no grey is mixed in.
        const QPoint inside = view.fromPicture(QPoint(22, 10));
        EXPECT_EQ(shown.pixel(inside), qRgb(0, 0, 255)) << "step " << step;
        // Back to plain grey, so the next step cannot pass on the blue square left by this one.
        surface.fill(qRgb(200, 200, 200));
        view.pictureChanged();
    }
}
