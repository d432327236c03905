#pragma once

// The projective map of an upright W x H texture rectangle onto four corners.

#include "extract/quad_shape.h"

struct SourcePointF {
    double x = 0;
    double y = 0;
};

// x = (a u + b v + c) / w, y = (d u + e v + f) / w, w = g u + h v + 1, from
// texture position (u, v) to source position (x, y), both in edge
// coordinates.
struct Homography {
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;
    double g = 0, h = 0;

    SourcePointF map(double u, double v) const
    {
        const double w = g * u + h * v + 1;
        return {(a * u + b * v + c) / w, (d * u + e * v + f) / w};
    }

    // The source step per texture step along u and along v at (u, v): the
    // columns of the map's Jacobian there.
    struct Steps {
        double dxdu, dydu, dxdv, dydv;
    };
    Steps steps(double u, double v) const;
};

// The homography taking texture corner (0, 0) to corner 1, (width, 0) to
// corner 2, (width, height) to corner 3 and (0, height) to corner 4
// (width, height > 0), in the closed form for a unit square (Heckbert,
// "Fundamentals of Texture Mapping and Image Warping", 1989, 2.2.3) scaled to
// the texture: no solver, and a parallelogram's map comes out affine with
// steps that are exact where the sizes match (a rectangle at its own size
// steps by exactly 1).
Homography rectangleToQuad(double width, double height, const QuadF &corners);
