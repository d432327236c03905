#pragma once

// Corners in edge coordinates for the perspective mapping: pixel (i, j)
// covers [i, i + 1) x [j, j + 1), so the corners of an upright rectangle are
// the outer edges of its pixels. Decimals are allowed (sub-pixel corners).

#include "core/tool_state.h"

#include <array>

struct QuadPointF {
    double X = 0;
    double Y = 0;
    bool operator==(const QuadPointF &) const = default;
};

// Corner 1 upper-left, 2 upper-right, 3 lower-right, 4 lower-left.
using QuadF = std::array<QuadPointF, 4>;

QuadF toQuadF(const Quad &corners);

// Refuses with a Failure a quadrilateral that no perspective maps an upright
// rectangle onto, in the order given: coordinates that are not finite, two
// corners at one point, three corners on one line, opposite sides that cross
// (a bow-tie), or a corner that turns inwards (not convex). Either turning
// sense is taken: corners given counter-clockwise make a mirrored texture.
void checkPerspectiveShape(const QuadF &corners);
