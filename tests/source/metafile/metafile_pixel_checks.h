#pragma once

// Expectations on the pixels of a drawn metafile, as rows of a table: one
// pixel, every pixel of an area, how many of an area have a colour, the
// lines and diagonals a hatch draws.

#include "core/bitmap.h"

#include <QRect>
#include <QRgb>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace metafixture {

// Number of pixels of `bitmap` inside `area` that have `colour`.
inline int countColour(const Bitmap &bitmap, QRgb colour, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += bitmap.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// True when every pixel of `area` has `colour`.
inline bool allColour(const Bitmap &bitmap, QRgb colour, QRect area)
{
    return countColour(bitmap, colour, area) == area.width() * area.height();
}

// How many rows (or columns) of `area` have `colour` from end to end.
inline int fullLines(const Bitmap &bitmap, QRgb colour, QRect area, Qt::Orientation lines)
{
    int n = 0;
    if (lines == Qt::Horizontal) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            n += allColour(bitmap, colour, QRect(area.left(), y, area.width(), 1)) ? 1 : 0;
    } else {
        for (int x = area.left(); x <= area.right(); ++x)
            n += allColour(bitmap, colour, QRect(x, area.top(), 1, area.height())) ? 1 : 0;
    }
    return n;
}

// How many of the 8 diagonals repeating every 8 pixels hold the pixels of
// `area` that have `colour`: falling ones run x - y, rising ones x + y.
inline int diagonalFamilies(const Bitmap &bitmap, QRgb colour, QRect area, bool falling)
{
    std::set<int> families;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (bitmap.pixel(x, y) == colour)
                families.insert(((falling ? x - y : x + y) % 8 + 8) % 8);
    return int(families.size());
}

// One expectation on a drawn picture, as a row of a table of cases.
struct PixelCheck {
    enum Kind { At, Near, All, Only, CountIs, CountAbove, CountBelow, FullRows, FullColumns, Falling, Rising };
    Kind kind;
    QRect area;
    QRgb colour;
    int count = 0;   // of pixels or lines; the tolerance of Near
    QRgb other = 0;  // the second colour of Only
};

// The pixel at (x, y) has `colour`.
inline PixelCheck at(int x, int y, QRgb colour)
{
    return {PixelCheck::At, QRect(x, y, 1, 1), colour};
}
// The red, green and blue of the pixel at (x, y) are each within
// `tolerance` of those of `colour` (0: the same colour but for alpha).
inline PixelCheck near(int x, int y, QRgb colour, int tolerance)
{
    return {PixelCheck::Near, QRect(x, y, 1, 1), colour, tolerance};
}
// Every pixel of `area` has `colour`.
inline PixelCheck all(QRect area, QRgb colour)
{
    return {PixelCheck::All, area, colour};
}
// Every pixel of `area` has `colour` or `other`.
inline PixelCheck only(QRect area, QRgb colour, QRgb other)
{
    return {PixelCheck::Only, area, colour, 0, other};
}
template <PixelCheck::Kind kind>
PixelCheck counted(QRect area, QRgb colour, int count)
{
    return {kind, area, colour, count};
}
// Exactly, more than or fewer than `count` pixels of `area` have `colour`.
inline constexpr auto countIs = counted<PixelCheck::CountIs>;
inline constexpr auto countAbove = counted<PixelCheck::CountAbove>;
inline constexpr auto countBelow = counted<PixelCheck::CountBelow>;
// Exactly `count` rows (columns) of `area` have `colour` from end to end.
inline constexpr auto fullRows = counted<PixelCheck::FullRows>;
inline constexpr auto fullColumns = counted<PixelCheck::FullColumns>;
// The pixels of `area` that have `colour` lie on `count` of the falling
// (rising) diagonals that repeat every 8 pixels.
inline constexpr auto fallingDiagonals = counted<PixelCheck::Falling>;
inline constexpr auto risingDiagonals = counted<PixelCheck::Rising>;
// `area` has `colour` and nothing else of `within` has it.
inline std::vector<PixelCheck> filledExactly(QRect area, QRgb colour, QRect within = QRect(0, 0, 96, 96))
{
    return {all(area, colour), countIs(within, colour, area.width() * area.height())};
}

inline void expectCheck(const Bitmap &b, const PixelCheck &c)
{
    const QRect &a = c.area;
    const auto where = [&] {
        return std::to_string(a.x()) + ", " + std::to_string(a.y()) + " " + std::to_string(a.width()) + " x " +
               std::to_string(a.height());
    };
    switch (c.kind) {
    case PixelCheck::At:
        EXPECT_EQ(b.pixel(a.x(), a.y()), c.colour) << "at " << where();
        break;
    case PixelCheck::Near: {
        const QRgb p = b.pixel(a.x(), a.y());
        EXPECT_NEAR(qRed(p), qRed(c.colour), c.count) << "red at " << where();
        EXPECT_NEAR(qGreen(p), qGreen(c.colour), c.count) << "green at " << where();
        EXPECT_NEAR(qBlue(p), qBlue(c.colour), c.count) << "blue at " << where();
        break;
    }
    case PixelCheck::All:
        EXPECT_TRUE(allColour(b, c.colour, a)) << "all of " << where();
        break;
    case PixelCheck::Only:
        EXPECT_EQ(countColour(b, c.colour, a) + countColour(b, c.other, a), a.width() * a.height())
            << "two colours only in " << where();
        break;
    case PixelCheck::CountIs:
        EXPECT_EQ(countColour(b, c.colour, a), c.count) << "in " << where();
        break;
    case PixelCheck::CountAbove:
        EXPECT_GT(countColour(b, c.colour, a), c.count) << "in " << where();
        break;
    case PixelCheck::CountBelow:
        EXPECT_LT(countColour(b, c.colour, a), c.count) << "in " << where();
        break;
    case PixelCheck::FullRows:
    case PixelCheck::FullColumns:
        EXPECT_EQ(fullLines(b, c.colour, a, c.kind == PixelCheck::FullRows ? Qt::Horizontal : Qt::Vertical), c.count)
            << "lines in " << where();
        break;
    case PixelCheck::Falling:
    case PixelCheck::Rising:
        EXPECT_EQ(diagonalFamilies(b, c.colour, a, c.kind == PixelCheck::Falling), c.count)
            << "diagonals in " << where();
        break;
    }
}

} // namespace metafixture
