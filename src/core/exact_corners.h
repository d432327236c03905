#pragma once

// Corners as decimals, for the perspective mapping: sub-pixel positions in
// edge coordinates, where pixel (i, j) covers [i, i + 1) x [j, j + 1), so
// the corners of an upright rectangle are the outer edges of its pixels.

#include "core/tool_state.h"

#include <array>

struct QuadPointF {
    double X = 0;
    double Y = 0;
    bool operator==(const QuadPointF &) const = default;
};

// Corner 1 upper-left, 2 upper-right, 3 lower-right, 4 lower-left.
using QuadF = std::array<QuadPointF, 4>;

inline QuadF toQuadF(const Quad &corners)
{
    QuadF out;
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = {double(corners[i].X), double(corners[i].Y)};
    return out;
}
