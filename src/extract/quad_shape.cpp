#include "extract/quad_shape.h"

#include "core/failure.h"

#include <cmath>

namespace {

// Three corners count as on one line when the sine of the angle at the
// middle one is below this: the homography of such a shape is singular to
// within double rounding.
constexpr double kMinTurnSine = 1e-9;

double cross(const QuadPointF &o, const QuadPointF &a, const QuadPointF &b)
{
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// Whether the open segments p1-p2 and q1-q2 cross.
bool segmentsCross(const QuadPointF &p1, const QuadPointF &p2, const QuadPointF &q1, const QuadPointF &q2)
{
    const double a = cross(p1, p2, q1);
    const double b = cross(p1, p2, q2);
    const double c = cross(q1, q2, p1);
    const double d = cross(q1, q2, p2);
    return ((a > 0 && b < 0) || (a < 0 && b > 0)) && ((c > 0 && d < 0) || (c < 0 && d > 0));
}

[[noreturn]] void refuse(const QString &what)
{
    throw Failure(what);
}

} // namespace

void checkPerspectiveShape(const QuadF &q)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (!std::isfinite(q[i].X) || !std::isfinite(q[i].Y))
            refuse(QStringLiteral("Corner %1 is not a finite position").arg(i + 1));
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            if (q[i] == q[j])
                refuse(QStringLiteral("Corners %1 and %2 are the same point: the shape has no perspective")
                           .arg(i + 1)
                           .arg(j + 1));

    // The turn at each corner, from the side before it to the side after it.
    double turn[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const QuadPointF &before = q[(i + 3) % 4];
        const QuadPointF &at = q[i];
        const QuadPointF &after = q[(i + 1) % 4];
        turn[i] = cross(before, at, after);
        const double lengths = std::hypot(at.X - before.X, at.Y - before.Y) * std::hypot(after.X - at.X, after.Y - at.Y);
        if (std::abs(turn[i]) <= kMinTurnSine * lengths)
            refuse(QStringLiteral("Corners %1, %2 and %3 lie on one line: the shape has no perspective")
                       .arg((i + 3) % 4 + 1)
                       .arg(i + 1)
                       .arg((i + 1) % 4 + 1));
    }

    int positive = 0;
    for (const double t : turn)
        positive += t > 0;
    if (positive == 0 || positive == 4)
        return;
    if (segmentsCross(q[0], q[1], q[2], q[3]))
        refuse(QStringLiteral("The sides from corner 1 to 2 and from corner 3 to 4 cross: the corners make a bow-tie"));
    if (segmentsCross(q[1], q[2], q[3], q[0]))
        refuse(QStringLiteral("The sides from corner 2 to 3 and from corner 4 to 1 cross: the corners make a bow-tie"));
    // Not crossed and not convex: one corner turns against the other three.
    const bool inwardIsPositive = positive == 1;
    for (std::size_t i = 0; i < 4; ++i)
        if ((turn[i] > 0) == inwardIsPositive)
            refuse(QStringLiteral("Corner %1 turns inwards: the shape is not convex").arg(i + 1));
    refuse(QStringLiteral("The corners do not make a convex shape"));
}
