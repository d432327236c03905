#include "app/core/bitmap.h"
#include "app/core/failure.h"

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
    EXPECT_THROW(b.setHeight(3), Failure);
    EXPECT_EQ(b.height(), 0) << "a refused size changes nothing";
    Bitmap c(4, 4);
    EXPECT_THROW(c.setWidth(-1), Failure);
    EXPECT_EQ(c.width(), 4);
}

TEST(Bitmap, HugeSizesFailBeforeAllocating)
{
    Bitmap b;
    b.setWidth(100000);
    try {
        b.setHeight(100000);
        FAIL() << "no failure";
    } catch (const Failure &f) {
        EXPECT_NE(f.message().indexOf("100000 x 100000"), -1) << f.message().toStdString();
    }
    EXPECT_TRUE(b.isEmpty());
}
