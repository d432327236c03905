#include "extract/perspective_plan.h"

#include "core/failure.h"
#include "core/image_buffer.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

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
