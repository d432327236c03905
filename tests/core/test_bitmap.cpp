/*
 * Pins how Bitmap reacts to resizing, to pixel access outside its area and to sizes it refuses.
 * Width and height are set one at a time, so a size passes through a half-set state, and the tests
 * rely on what is accepted there. A refusal arrives as Failure and must leave the old size in
 * place.
 */
#include "core/bitmap.h"
#include "core/failure.h"

#include <gtest/gtest.h>

TEST(Bitmap, ResizeKeepsTopLeftAndFillsWhite)
{
    Bitmap b(3, 2);
    b.setPixel(0, 0, qRgb(1, 2, 3));
    b.setPixel(2, 1, qRgb(4, 5, 6));
    b.setWidth(5);
    b.setHeight(1);
    EXPECT_EQ(b.width(), 5);
    EXPECT_EQ(b.height(), 1);
    EXPECT_EQ(b.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(b.pixel(4, 0), qRgb(255, 255, 255));
    b.setHeight(2);
    EXPECT_EQ(b.pixel(2, 1), qRgb(255, 255, 255)) << "the dropped row does not come back";
}

TEST(Bitmap, OutsideReadsBlackAndWritesAreIgnored)
{
    Bitmap b(2, 2);
    b.setPixel(-1, 0, qRgb(9, 9, 9));
    b.setPixel(2, 0, qRgb(9, 9, 9));
    EXPECT_EQ(b.pixel(-1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(b.pixel(0, 2), qRgb(0, 0, 0));
    Bitmap empty;
    empty.setPixel(0, 0, qRgb(1, 1, 1));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(Bitmap, NegativeSizesFailUnlessTheOtherIsZero)
{
    Bitmap b;
    EXPECT_NO_THROW(b.setWidth(-4)); // height 0: stays empty
    EXPECT_TRUE(b.isEmpty());
    // The width of -4 is still held, so this asks for -4 x 3 and is refused.
    EXPECT_THROW(b.setHeight(3), Failure);
    EXPECT_EQ(b.height(), 0) << "a refused size changes nothing";
    Bitmap c(4, 4);
    EXPECT_THROW(c.setWidth(-1), Failure);
    EXPECT_EQ(c.width(), 4);
}

TEST(Bitmap, HugeSizesFailBeforeAllocatingNamingTheLimit)
{
    const struct {
        int width, height;
        const char *message;
    } cases[] = {
        {100000, 100000, "Picture of 100000 x 100000 pixels is too large (at most 268435456 pixels)"},
        // Few pixels, but a row longer than a QImage holds.
        {67108864, 1, "Picture of 67108864 x 1 pixels is too large (at most 67108863 pixels wide)"},
    };
    for (const auto &c : cases) {
        Bitmap b;
        // These widths pass while the height is still 0; the limits are judged in setHeight.
        // 67108864 x 1 is well under 268435456 pixels but one over the width limit.
        b.setWidth(c.width);
        try {
            b.setHeight(c.height);
            ADD_FAILURE() << "no failure for " << c.width << " x " << c.height;
        } catch (const Failure &f) {
            EXPECT_EQ(f.message().toStdString(), c.message);
        }
        EXPECT_TRUE(b.isEmpty());
    }
}
