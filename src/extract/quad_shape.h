#pragma once

// The shapes a perspective can map an upright rectangle onto.

#include "core/exact_corners.h"

// Refuses with a Failure a quadrilateral that no perspective maps an upright
// rectangle onto, in the order given: coordinates that are not finite, two
// corners at one point, three corners on one line, opposite sides that cross
// (a bow-tie), or a corner that turns inwards (not convex). Either turning
// sense is taken: corners given counter-clockwise make a mirrored texture.
void checkPerspectiveShape(const QuadF &corners);
