#include "extract/homography.h"

Homography::Steps Homography::steps(double u, double v) const
{
    const double w = g * u + h * v + 1;
    const SourcePointF p = map(u, v);
    return {(a - g * p.x) / w, (d - g * p.y) / w, (b - h * p.x) / w, (e - h * p.y) / w};
}

Homography rectangleToQuad(double width, double height, const QuadF &q)
{
    const double x0 = q[0].X, y0 = q[0].Y, x1 = q[1].X, y1 = q[1].Y;
    const double x2 = q[2].X, y2 = q[2].Y, x3 = q[3].X, y3 = q[3].Y;
    Homography m;
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    if (sx == 0 && sy == 0) {
        m.a = x1 - x0;
        m.b = x3 - x0;
        m.d = y1 - y0;
        m.e = y3 - y0;
        m.g = m.h = 0;
    } else {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1; // not 0 for a shape that passed checkPerspectiveShape
        m.g = (sx * dy2 - dx2 * sy) / den;
        m.h = (dx1 * sy - sx * dy1) / den;
        m.a = x1 - x0 + m.g * x1;
        m.b = x3 - x0 + m.h * x3;
        m.d = y1 - y0 + m.g * y1;
        m.e = y3 - y0 + m.h * y3;
    }
    m.c = x0;
    m.f = y0;
    m.a /= width;
    m.d /= width;
    m.g /= width;
    m.b /= height;
    m.e /= height;
    m.h /= height;
    return m;
}
