#include "extract/perspective_plan.h"

#include "core/failure.h"
#include "core/image_buffer.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Taps read beyond a sample point, in source pixels: the cubic's, from
// floor(x - 1/2) - 1 to floor(x - 1/2) + 2, rounded out; the other filters
// reach less.
constexpr double kFilterReach = 3;
// Bounds past this are not taken: the whole source is read instead.
constexpr double kMaxBoundedCoordinate = double(1 << 30);

double length(const QuadPointF &a, const QuadPointF &b)
{
    return std::hypot(b.X - a.X, b.Y - a.Y);
}

// A side as a whole number of pixels, at least 1; beyond kMaxTextureSide it
// is refused with the whole size in the message.
std::int64_t wholeSide(double pixels)
{
    const double rounded = std::nearbyint(pixels);
    if (!(rounded >= 1))
        return 1;
    return rounded > double(kMaxTextureSide) ? kMaxTextureSide + 1 : std::int64_t(rounded);
}

void checkTextureSize(std::int64_t width, std::int64_t height)
{
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        throw Failure(QStringLiteral("Texture of %1%2 x %3%4 pixels is too large (at most %5 pixels a side)")
                          .arg(width > kMaxTextureSide ? QStringLiteral("more than ") : QString())
                          .arg(std::min(width, kMaxTextureSide))
                          .arg(height > kMaxTextureSide ? QStringLiteral("more than ") : QString())
                          .arg(std::min(height, kMaxTextureSide))
                          .arg(kMaxTextureSide));
    checkPictureSize(width, height, "Texture");
}

} // namespace

PerspectivePlan planPerspective(const QuadF &corners, int pictureWidth, int pictureHeight,
                                const PerspectiveOptions &options, const std::optional<CameraFocal> &exif)
{
    checkPerspectiveShape(corners);
    if (const std::optional<QString> problem = perspectiveOptionsProblem(options))
        throw Failure(*problem);

    PerspectivePlan plan;
    plan.filter = options.filter;
    plan.dpi = options.dpi;
    const double dpi = options.dpi.value_or(0);
    std::optional<double> givenWidth, givenHeight;
    if (options.size) {
        if (options.size->width)
            givenWidth = sizeInPixels(*options.size->width, options.size->unit, dpi);
        if (options.size->height)
            givenHeight = sizeInPixels(*options.size->height, options.size->unit, dpi);
    }

    std::int64_t width = 0, height = 0;
    if (givenWidth && givenHeight) {
        width = wholeSide(*givenWidth);
        height = wholeSide(*givenHeight);
        checkTextureSize(width, height);
        plan.aspect = {double(width) / double(height), AspectSource::Given};
    } else {
        if (options.aspect) {
            plan.aspect = {*options.aspect, AspectSource::Given};
        } else {
            std::optional<CameraFocal> focal = exif;
            if (options.focalMm)
                focal = CameraFocal{focalPixelsFrom35mm(*options.focalMm, pictureWidth, pictureHeight),
                                    AspectSource::Focal};
            plan.aspect = estimateAspect(corners, pictureWidth, pictureHeight, focal);
        }
        const double r = plan.aspect.aspect;
        if (givenWidth) {
            width = wholeSide(*givenWidth);
            height = wholeSide(double(width) / r);
        } else if (givenHeight) {
            height = wholeSide(*givenHeight);
            width = wholeSide(double(height) * r);
        } else {
            const double top = length(corners[0], corners[1]), bottom = length(corners[3], corners[2]);
            const double left = length(corners[0], corners[3]), right = length(corners[1], corners[2]);
            if (std::max(top, bottom) >= std::max(left, right)) {
                width = wholeSide(std::max(top, bottom));
                height = wholeSide(double(width) / r);
            } else {
                height = wholeSide(std::max(left, right));
                width = wholeSide(double(height) * r);
            }
        }
        checkTextureSize(width, height);
    }
    plan.width = int(width);
    plan.height = int(height);
    plan.map = rectangleToQuad(double(width), double(height), corners);
    return plan;
}

std::optional<PixelRect> perspectiveSampledRect(const PerspectivePlan &plan)
{
    const Homography &m = plan.map;
    const double us[4] = {0, double(plan.width), double(plan.width), 0};
    const double vs[4] = {0, 0, double(plan.height), double(plan.height)};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL, lowestW = HUGE_VAL;
    // The Jacobian's entries times w^2 are linear in (u, v), and w is too, so
    // both are largest in size at a corner of the texture: the largest
    // numerators over the smallest w^2 bound the steps everywhere.
    double xu = 0, xv = 0, yu = 0, yv = 0;
    for (int i = 0; i < 4; ++i) {
        const double u = us[i], v = vs[i];
        lowestW = std::min(lowestW, m.g * u + m.h * v + 1);
        const SourcePointF p = m.map(u, v);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        xu = std::max(xu, std::abs((m.a * m.h - m.g * m.b) * v + (m.a - m.g * m.c)));
        xv = std::max(xv, std::abs((m.b * m.g - m.h * m.a) * u + (m.b - m.h * m.c)));
        yu = std::max(yu, std::abs((m.d * m.h - m.g * m.e) * v + (m.d - m.g * m.f)));
        yv = std::max(yv, std::abs((m.e * m.g - m.h * m.d) * u + (m.e - m.h * m.f)));
    }
    if (!(lowestW > 0))
        return std::nullopt;
    double reachX = kFilterReach, reachY = kFilterReach;
    if (plan.filter == WarpFilter::Area) {
        // The area filter's samples lie within half a step along u and
        // along v of the pixel's centre (placed by the Jacobian there); a
        // whole step is taken for margin.
        const double w2 = lowestW * lowestW;
        reachX += (xu + xv) / w2;
        reachY += (yu + yv) / w2;
    }
    const double bounds[4] = {std::floor(left - reachX), std::floor(top - reachY), std::ceil(right + reachX) + 1,
                              std::ceil(bottom + reachY) + 1};
    for (const double b : bounds)
        if (!(std::abs(b) <= kMaxBoundedCoordinate)) // NaN too
            return std::nullopt;
    return PixelRect{int(bounds[0]), int(bounds[1]), int(bounds[2]), int(bounds[3])};
}

Bitmap warpPlanned(const PerspectivePlan &plan, const Bitmap &source, int threads)
{
    // Every pixel is written by the warp: the buffer is not cleared first.
    QImage image = newImageBuffer(plan.width, plan.height, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    Bitmap texture(std::move(image));
    warpPerspective(source, plan.map, plan.filter, texture, threads);
    return texture;
}
