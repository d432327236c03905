/*
 * Draws markers and outlines on copies of a patterned 100 x 80 bitmap and compares the result
 * pixel by pixel with an expectation worked out without the drawing code. inRing gives it for
 * markers, and expectedOutline gives it for outlines by rasterising the four lines one at a time
 * and toggling what they cover. difference reduces two bitmaps to a count and a box, which is also
 * held against the rectangle the drawing call returns. Since drawing inverts pixels, a second
 * identical call has to bring the original back, and two tests check that.
 */
#include "marking/marker_drawing.h"

#include "support/test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Flips the colour bytes and sets alpha back to 255, so 0xff102030 becomes 0xffefdfcf. Applied
// twice it returns an opaque pixel unchanged.
QRgb inverted(QRgb p)
{
    return 0xff000000u | ~p;
}

// The marker's ring: columns x-2..x+1 and rows y-2..y+1 without the inner
// block x-1..x, y-1..y.
bool inRing(std::int64_t px, std::int64_t py, std::int64_t x, std::int64_t y)
{
    // The 64-bit parameters keep x - 2 and x + 1 from overflowing for kMin and kMax. The outer
    // square has 16 pixels and the inner one 4, which leaves 12.
    const bool outer = px >= x - 2 && px <= x + 1 && py >= y - 2 && py <= y + 1;
    const bool inner = px >= x - 1 && px <= x && py >= y - 1 && py <= y;
    return outer && !inner;
}

// Which pixels differ between two bitmaps of one size, and their bounding box.
struct Difference {
    int count = 0;
    QRect bounds;
};

// Walks the size of a, so b must be at least as large.
Difference difference(const Bitmap &a, const Bitmap &b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++d.count;
                // A default QRect is null, and uniting it with the first pixel gives just that
                // pixel's rectangle.
                d.bounds |= QRect(x, y, 1, 1);
            }
    return d;
}

// What the outline must give: each line, drawn on its own with an ordinary
// pen, marks the pixels it covers; a pixel covered by an odd number of lines
// is inverted, by an even number restored.
Bitmap expectedOutline(const Bitmap &original, const Quad &q)
{
    Bitmap result = original;
    for (int i = 0; i < 4; ++i) {
        // A line between equal corners counts as no line. Drawn here, its round cap would leave a
        // dot.
        if (q[i] == q[(i + 1) % 4])
            continue;
        // A fresh white image for each line keeps overlaps apart: a pixel under two lines is
        // toggled twice, not once.
        QImage coverage(original.width(), original.height(), QImage::Format_RGB32);
        coverage.fill(Qt::white);
        QPainter painter(&coverage);
        painter.setPen(QPen(Qt::black, kOutlinePenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QLineF(q[i].X, q[i].Y, q[(i + 1) % 4].X, q[(i + 1) % 4].Y));
        painter.end();
        for (int y = 0; y < coverage.height(); ++y)
            for (int x = 0; x < coverage.width(); ++x)
                if (qRed(coverage.pixel(x, y)) < 128)
                    result.setPixel(x, y, inverted(result.pixel(x, y)));
    }
    return result;
}

} // namespace

TEST(DrawMarker, InvertsExactlyTheTwelvePixelsOfTheRing)
{
    const Bitmap original = testsupport::patternBitmap(100, 80);
    Bitmap surface = original;
    const QRect changed = DrawMarker(surface, 50, 40);
    EXPECT_EQ(changed, QRect(48, 38, 4, 4));

    int invertedPixels = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            // Columns 48 and 51 give four pixels each, and rows 38 and 41 add columns 49 and 50,
            // so 8 + 4 = 12.
            const bool ring = (x == 48 || x == 51) ? (y >= 38 && y <= 41) : (y == 38 || y == 41) && x >= 48 && x <= 51;
            if (ring) {
                EXPECT_EQ(surface.pixel(x, y), inverted(original.pixel(x, y))) << x << "," << y;
                ++invertedPixels;
            } else {
                EXPECT_EQ(surface.pixel(x, y), original.pixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_EQ(invertedPixels, 12);
    for (const QPoint centre : {QPoint(49, 39), QPoint(50, 39), QPoint(49, 40), QPoint(50, 40)})
        EXPECT_EQ(surface.pixel(centre.x(), centre.y()), original.pixel(centre.x(), centre.y()));

    DrawMarker(surface, 50, 40);
    EXPECT_EQ(surface, original) << "a second marker at the same point restores the pixels";
}

TEST(DrawMarker, ClipsAtTheEdgesAndFarOutside)
{
    struct Case {
        std::int32_t x, y;
        int changedPixels;
    };
    // The counts are the visible part of the ring. At 0,0 the columns and rows 0..1 are visible, 4
    // pixels, less the inner pixel 0,0, which makes 3. At 99,79 a 3 x 3 corner less its inner 2 x
    // 2 block makes 5.
    const Case cases[] = {
        {0, 0, 3},     {1, 1, 5},      {2, 2, 12},     {0, 40, 6},      {99, 79, 5},
        {100, 80, 3},  {101, 81, 1},   {102, 40, 0},   {-1, 40, 4},     {50, -1, 4},
        {50, 82, 0},   {kMin, kMin, 0}, {kMax, kMax, 0}, {kMin, 40, 0}, {40, kMax, 0},
    };
    const Bitmap original = testsupport::patternBitmap(100, 80);
    for (const Case &c : cases) {
        Bitmap surface = original;
        const QRect changed = DrawMarker(surface, c.x, c.y);
        const Difference d = difference(original, surface);
        EXPECT_EQ(d.count, c.changedPixels) << c.x << "," << c.y;
        // QRect::contains is false for a null rectangle, so the cases without a changed pixel need
        // the second condition.
        EXPECT_TRUE(changed.contains(d.bounds) || d.count == 0) << c.x << "," << c.y;
        EXPECT_TRUE(QRect(0, 0, 100, 80).contains(changed) || changed.isEmpty()) << c.x << "," << c.y;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const QRgb want = inRing(x, y, c.x, c.y) ? inverted(original.pixel(x, y)) : original.pixel(x, y);
                ASSERT_EQ(surface.pixel(x, y), want) << "marker " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
    }
}

TEST(DrawMarker, EmptySurfaceIsLeftAlone)
{
    Bitmap empty;
    EXPECT_TRUE(DrawMarker(empty, 0, 0).isEmpty());
    EXPECT_TRUE(DrawOutline(empty, Quad{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}).isEmpty());
}

TEST(DrawOutline, EachLineInvertsWhatItCoversOnce)
{
    const Quad quads[] = {
        {{{10, 20}, {60, 20}, {60, 50}, {10, 50}}},   // upright rectangle
        {{{10, 10}, {100, 20}, {110, 80}, {20, 70}}}, // parallelogram, partly outside
        {{{5, 5}, {90, 70}, {90, 5}, {5, 70}}},       // crossed outline
        {{{30, 30}, {30, 30}, {70, 60}, {20, 60}}},   // coinciding corners
        {{{-50, 40}, {150, 41}, {150, 200}, {-50, 200}}},
    };
    const Bitmap original = testsupport::patternBitmap(100, 80);
    for (const Quad &q : quads) {
        Bitmap surface = original;
        const QRect changed = DrawOutline(surface, q);
        const Bitmap want = expectedOutline(original, q);
        const Difference wrong = difference(surface, want);
        EXPECT_EQ(wrong.count, 0) << "corner 1 at " << q[0].X << "," << q[0].Y << ": wrong pixels in "
                                  << wrong.bounds.x() << "," << wrong.bounds.y() << " " << wrong.bounds.width()
                                  << "x" << wrong.bounds.height();
        const Difference d = difference(original, surface);
        // Without this the restoring check below would also pass for a call that draws nothing.
        EXPECT_GT(d.count, 0);
        EXPECT_TRUE(changed.contains(d.bounds));
        EXPECT_TRUE(QRect(0, 0, 100, 80).contains(changed));

        DrawOutline(surface, q);
        EXPECT_EQ(surface, original) << "the outline drawn twice restores the pixels";
    }
}

TEST(DrawOutline, TwoPixelLinesOfAnUprightRectangle)
{
    Bitmap surface(100, 80);
    // On white, inversion gives black, so black() tells whether a pixel was covered an odd number
    // of times.
    surface.fill(0xffffffffu);
    DrawOutline(surface, Quad{{{10, 20}, {60, 20}, {60, 50}, {10, 50}}});
    auto black = [&](int x, int y) { return surface.pixel(x, y) == 0xff000000u; };
    // Columns 12 to 57 keep clear of the corners, where the upright lines at columns 9..10 and
    // 59..60 overlap these and cancel out.
    for (int x = 12; x < 58; ++x) {
        EXPECT_TRUE(black(x, 19) && black(x, 20)) << "top edge at column " << x;
        EXPECT_TRUE(black(x, 49) && black(x, 50)) << "bottom edge at column " << x;
        EXPECT_FALSE(black(x, 18) || black(x, 21) || black(x, 48) || black(x, 51)) << "column " << x;
    }
    for (int y = 22; y < 48; ++y) {
        EXPECT_TRUE(black(9, y) && black(10, y)) << "left edge at row " << y;
        EXPECT_TRUE(black(59, y) && black(60, y)) << "right edge at row " << y;
        EXPECT_FALSE(black(8, y) || black(11, y) || black(58, y) || black(61, y)) << "row " << y;
    }
    EXPECT_FALSE(black(35, 35)) << "the inside is not filled";
}

TEST(DrawOutline, CornersFarOutsideGiveTheSamePixelsAsNearOnes)
{
    // Lines are cut to the picture before rasterising, so corners anywhere in
    // 32 bits draw what the visible part of each line covers.
    struct Case {
        Quad far, near;
    };
    // Each pair has the same visible lines: row 40 across the picture, the diagonal through 0,0,
    // and, in the last pair, none at all, because the frame lies wholly outside.
    const Case cases[] = {
        {{{{-2000000000, 40}, {2000000000, 40}, {2000000000, 2000000000}, {-2000000000, 2000000000}}},
         {{{-10, 40}, {110, 40}, {110, 1000}, {-10, 1000}}}},
        {{{{-1000000000, -1000000000}, {1000000000, 1000000000}, {1000000000, 2000000000}, {-1000000000, 2000000000}}},
         {{{-10, -10}, {110, 110}, {110, 1000}, {-10, 1000}}}},
        {{{{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}}}, {{{-10, -10}, {110, -10}, {110, 90}, {-10, 90}}}},
    };
    const Bitmap original = testsupport::patternBitmap(100, 80);
    for (const Case &c : cases) {
        Bitmap far = original;
        Bitmap near = original;
        const QRect changed = DrawOutline(far, c.far);
        DrawOutline(near, c.near);
        EXPECT_EQ(difference(far, near).count, 0) << "far corner 1 " << c.far[0].X << "," << c.far[0].Y;
        EXPECT_TRUE(changed.isEmpty() || QRect(0, 0, 100, 80).contains(changed));
    }
    // Comparing far with near would miss a mistake common to both, so the first case is also
    // checked outright: rows 39 and 40 of 100 pixels give 200.
    Bitmap rows = original;
    DrawOutline(rows, cases[0].far);
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(rows.pixel(x, 39), inverted(original.pixel(x, 39))) << x;
        EXPECT_EQ(rows.pixel(x, 40), inverted(original.pixel(x, 40))) << x;
    }
    EXPECT_EQ(difference(rows, original).count, 200);
}
