#include "extract/rectangle_aspect.h"

#include <cmath>

namespace {

struct Vec3 {
    double x, y, z;
};

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec3 &a, const Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The two rectangle sides from corner 1 as homogeneous image vectors up to
// the common depth factor: n2 along the top side, n3 along the left side.
// In the paper's numbering the corners are m1 (0, 0), m2 (w, 0), m3 (0, h),
// m4 (w, h): ours 1, 2, 4 and 3.
struct SideVectors {
    Vec3 n2, n3;
};

std::optional<SideVectors> sideVectors(const QuadF &q, const QuadPointF &principal)
{
    auto centred = [&](const QuadPointF &p) { return Vec3{p.X - principal.X, p.Y - principal.Y, 1.0}; };
    const Vec3 m1 = centred(q[0]), m2 = centred(q[1]), m3 = centred(q[3]), m4 = centred(q[2]);
    const Vec3 m14 = cross(m1, m4);
    const double d2 = dot(cross(m2, m4), m3);
    const double d3 = dot(cross(m3, m4), m2);
    if (d2 == 0 || d3 == 0)
        return std::nullopt;
    const double k2 = dot(m14, m3) / d2;
    const double k3 = dot(m14, m2) / d3;
    SideVectors s;
    s.n2 = {k2 * m2.x - m1.x, k2 * m2.y - m1.y, k2 - 1};
    s.n3 = {k3 * m3.x - m1.x, k3 * m3.y - m1.y, k3 - 1};
    return s;
}

std::optional<double> ratioFor(const SideVectors &s, double focal)
{
    const double f2 = focal * focal;
    const double w2 = s.n2.x * s.n2.x + s.n2.y * s.n2.y + f2 * s.n2.z * s.n2.z;
    const double h2 = s.n3.x * s.n3.x + s.n3.y * s.n3.y + f2 * s.n3.z * s.n3.z;
    const double r = std::sqrt(w2 / h2);
    if (!std::isfinite(r) || !(r > 0))
        return std::nullopt;
    return r;
}

// Below this the third component of a side vector counts as 0: its
// vanishing point is at infinity to within double rounding.
constexpr double kMinPerspective = 1e-12;

std::optional<double> focalOf(const SideVectors &s)
{
    if (std::abs(s.n2.z) < kMinPerspective || std::abs(s.n3.z) < kMinPerspective)
        return std::nullopt;
    const double f2 = -(s.n2.x * s.n3.x + s.n2.y * s.n3.y) / (s.n2.z * s.n3.z);
    if (!std::isfinite(f2) || !(f2 > 0))
        return std::nullopt;
    return std::sqrt(f2);
}

QuadPointF centreOf(int width, int height)
{
    return {width / 2.0, height / 2.0};
}

// The estimate from the corners alone, when it is well conditioned.
std::optional<double> aspectFromCorners(const QuadF &corners, const QuadPointF &principal, double diagonal)
{
    const auto plausible = [&](double f) { return f >= kMinFocalDiagonals * diagonal && f <= kMaxFocalDiagonals * diagonal; };
    const std::optional<double> focal = focalFromCorners(corners, principal);
    if (!focal || !plausible(*focal))
        return std::nullopt;
    const std::optional<double> aspect = aspectForFocal(corners, principal, *focal);
    if (!aspect)
        return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i)
        for (const double shift : {-kCornerUncertainty, kCornerUncertainty}) {
            QuadF moved = corners;
            (i % 2 == 0 ? moved[i / 2].X : moved[i / 2].Y) += shift;
            const std::optional<double> f = focalFromCorners(moved, principal);
            if (!f || !plausible(*f))
                return std::nullopt;
            const std::optional<double> a = aspectForFocal(moved, principal, *f);
            if (!a || std::abs(*a / *aspect - 1) > kMaxCornerAspectSpread)
                return std::nullopt;
        }
    return aspect;
}

} // namespace

const char *aspectSourceName(AspectSource from)
{
    switch (from) {
    case AspectSource::Exif:
        return "exif";
    case AspectSource::Focal:
        return "focal";
    case AspectSource::Corners:
        return "corners";
    case AspectSource::Sides:
        return "sides";
    case AspectSource::Given:
        break;
    }
    return "given";
}

double focalPixelsFrom35mm(double millimetres, int width, int height)
{
    return millimetres * std::hypot(double(width), double(height)) / std::hypot(36.0, 24.0);
}

std::optional<double> aspectForFocal(const QuadF &corners, const QuadPointF &principal, double focalPixels)
{
    const std::optional<SideVectors> s = sideVectors(corners, principal);
    if (!s)
        return std::nullopt;
    return ratioFor(*s, focalPixels);
}

std::optional<double> focalFromCorners(const QuadF &corners, const QuadPointF &principal)
{
    const std::optional<SideVectors> s = sideVectors(corners, principal);
    if (!s)
        return std::nullopt;
    return focalOf(*s);
}

double aspectFromSides(const QuadF &q)
{
    const auto length = [&](std::size_t i, std::size_t j) { return std::hypot(q[j].X - q[i].X, q[j].Y - q[i].Y); };
    return (length(0, 1) + length(3, 2)) / (length(0, 3) + length(1, 2));
}

AspectEstimate estimateAspect(const QuadF &corners, int pictureWidth, int pictureHeight,
                              const std::optional<CameraFocal> &focal)
{
    const QuadPointF principal = centreOf(pictureWidth, pictureHeight);
    if (focal && focal->pixels > 0)
        if (const std::optional<double> a = aspectForFocal(corners, principal, focal->pixels))
            return {*a, focal->from};
    const double diagonal = std::hypot(double(pictureWidth), double(pictureHeight));
    if (const std::optional<double> a = aspectFromCorners(corners, principal, diagonal))
        return {*a, AspectSource::Corners};
    return {aspectFromSides(corners), AspectSource::Sides};
}
