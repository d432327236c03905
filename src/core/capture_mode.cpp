#include "core/capture_mode.h"

#include "core/bitmap.h"
#include "core/failure.h"

#include <cassert>
#include <limits>

int pressCount(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::FreeQuadMode:
        return 4;
    case CaptureMode::RectMode:
        return 2;
    case CaptureMode::ParallelQuadMode:
    case CaptureMode::VerticalQuadMode:
        return 3;
    }
    return 0;
}

int cornerForPress(CaptureMode mode, int press)
{
    // The rectangle's second press is its lower-right corner.
    if (mode == CaptureMode::RectMode && press == 1)
        return 2;
    return press;
}

namespace {

// The completion rules for either kind of corner; add(a, b, s) is a + b - s.
template <typename Corners, typename Add>
void completeWith(CaptureMode mode, Corners &c, Add add)
{
    switch (mode) {
    case CaptureMode::FreeQuadMode:
        break;
    case CaptureMode::ParallelQuadMode:
        c[3] = {add(c[2].X, c[0].X, c[1].X), add(c[2].Y, c[0].Y, c[1].Y)};
        break;
    case CaptureMode::RectMode:
        c[1] = {c[2].X, c[0].Y};
        c[3] = {c[0].X, c[2].Y};
        break;
    case CaptureMode::VerticalQuadMode:
        c[2].X = c[1].X;
        c[3] = {c[0].X, add(c[2].Y, c[0].Y, c[1].Y)};
        break;
    }
}

template <typename Corners, typename Point>
Corners fromPresses(CaptureMode mode, std::span<const Point> presses, Corners corners)
{
    assert(int(presses.size()) == pressCount(mode));
    for (int i = 0; i < int(presses.size()); ++i)
        corners[cornerForPress(mode, i)] = presses[i];
    completeCorners(mode, corners);
    return corners;
}

} // namespace

void completeCorners(CaptureMode mode, Quad &c)
{
    // Sums wrap as 32-bit integers do, without undefined overflow; corners come from
    // 16-bit mouse positions, so they never get near the limits in practice.
    completeWith(mode, c, [](std::int32_t a, std::int32_t b, std::int32_t s) {
        return std::int32_t(std::uint32_t(a) + std::uint32_t(b) - std::uint32_t(s));
    });
}

void completeCorners(CaptureMode mode, QuadF &c)
{
    completeWith(mode, c, [](double a, double b, double s) { return a + b - s; });
}

Quad cornersFromPresses(CaptureMode mode, std::span<const CornerPoint> presses, Quad corners)
{
    return fromPresses(mode, presses, corners);
}

QuadF cornersFromPresses(CaptureMode mode, std::span<const QuadPointF> presses)
{
    return fromPresses(mode, presses, QuadF{});
}

void checkCompletedCornersFit(CaptureMode mode, std::span<const CornerPoint> presses)
{
    assert(int(presses.size()) == pressCount(mode));
    // The corner the completing rule adds, in 64 bits: c2 + c0 - c1 in Y for
    // the vertical-sides mode, in X and Y for the parallelogram.
    const auto sum = [](std::int32_t a, std::int32_t b, std::int32_t s) {
        return std::int64_t(a) + std::int64_t(b) - std::int64_t(s);
    };
    std::int64_t x4 = 0, y4 = 0;
    switch (mode) {
    case CaptureMode::FreeQuadMode:
    case CaptureMode::RectMode:
        return; // the corners are presses or copies of their coordinates
    case CaptureMode::ParallelQuadMode:
        x4 = sum(presses[2].X, presses[0].X, presses[1].X);
        y4 = sum(presses[2].Y, presses[0].Y, presses[1].Y);
        break;
    case CaptureMode::VerticalQuadMode:
        x4 = presses[0].X;
        y4 = sum(presses[2].Y, presses[0].Y, presses[1].Y);
        break;
    }
    const auto fits = [](std::int64_t v) {
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    };
    if (fits(x4) && fits(y4))
        return;
    // The resampler's own refusal for the size the corners really give.
    checkPictureSize(std::int64_t(presses[1].X) - presses[0].X, y4 - presses[0].Y, "Texture");
    throw Failure(QStringLiteral("The completed corner (%1, %2) is beyond the 32-bit range of a corner").arg(x4).arg(y4));
}

Quad moveCorner(CaptureMode mode, Quad c, int index, CornerPoint to)
{
    assert(index >= 0 && index < 4);
    auto sub = [](std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) - std::uint32_t(b)); };
    auto add = [](std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); };
    switch (mode) {
    case CaptureMode::FreeQuadMode:
        c[index] = to;
        return c;
    case CaptureMode::ParallelQuadMode: {
        // The opposite corner and the one before stay; the one after follows
        // (the corner sums of the diagonals stay equal).
        c[index] = to;
        const CornerPoint &opposite = c[(index + 2) % 4], &before = c[(index + 3) % 4];
        c[(index + 1) % 4] = {sub(add(to.X, opposite.X), before.X), sub(add(to.Y, opposite.Y), before.Y)};
        return c;
    }
    case CaptureMode::RectMode:
        // Corners 1 and 3 carry the rectangle; 2 is (3 X, 1 Y), 4 is (1 X, 3 Y).
        if (index == 0 || index == 2) {
            c[index] = to;
        } else if (index == 1) {
            c[2].X = to.X;
            c[0].Y = to.Y;
        } else {
            c[0].X = to.X;
            c[2].Y = to.Y;
        }
        completeCorners(mode, c);
        return c;
    case CaptureMode::VerticalQuadMode:
        // Corners 1 and 2 and the Y of 3 carry the shape.
        if (index == 0) {
            c[0] = to;
        } else if (index == 1) { // corner 4 stays: corner 3 follows in Y
            c[2].Y = sub(add(c[3].Y, to.Y), c[0].Y);
            c[1] = to;
        } else if (index == 2) {
            c[1].X = to.X;
            c[2].Y = to.Y;
        } else { // corner 4 is (1 X, 3 Y + 1 Y - 2 Y)
            c[0].X = to.X;
            c[2].Y = sub(add(to.Y, c[1].Y), c[0].Y);
        }
        completeCorners(mode, c);
        return c;
    }
    return c;
}
