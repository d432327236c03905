#include "core/capture_mode.h"

#include <cassert>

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

void completeCorners(CaptureMode mode, Quad &c)
{
    // Sums wrap as 32-bit integers do, without undefined overflow; corners come from
    // 16-bit mouse positions, so they never get near the limits in practice.
    auto add = [](std::int32_t a, std::int32_t b, std::int32_t s) {
        return std::int32_t(std::uint32_t(a) + std::uint32_t(b) - std::uint32_t(s));
    };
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

Quad cornersFromPresses(CaptureMode mode, std::span<const CornerPoint> presses, Quad corners)
{
    assert(int(presses.size()) == pressCount(mode));
    for (int i = 0; i < int(presses.size()); ++i)
        corners[cornerForPress(mode, i)] = presses[i];
    completeCorners(mode, corners);
    return corners;
}
