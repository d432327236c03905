#include "extract/extract_texture.h"

#include "core/image_buffer.h"
#include "extract/exif_focal.h"
#include "source/picture.h"

#include <QImage>

#include <stdexcept>

namespace {

Bitmap drawnOntoWhite(const Picture &picture)
{
    if (const Bitmap *pixels = picture.surface();
        pixels && pixels->width() == picture.width() && pixels->height() == picture.height())
        return *pixels;
    if (picture.kind() == PictureKind::Jpeg && picture.width() > 0 && picture.height() > 0)
        if (QImage buffer = newImageBuffer(picture.width(), picture.height(), QImage::Format_RGB32); !buffer.isNull()) {
            Bitmap target(std::move(buffer));
            picture.drawOnto(target);
            return target;
        }
    Bitmap target(picture.width(), picture.height());
    picture.drawOnto(target);
    return target;
}

} // namespace

ResampleCounts extractTexture(const Picture &picture, const Quad &corners, const ExtractOptions &options,
                              Bitmap &texture, TextureReport *report)
{
    switch (options.mapping) {
    case TextureMapping::Sweep:
        return ResampleQuad(corners, drawnOntoWhite(picture), texture, options.threads);
    case TextureMapping::Perspective: {
        const QuadF exact = options.exactCorners.value_or(toQuadF(corners));
        checkPerspectiveShape(exact); // before the picture is drawn or its metadata read
        std::optional<CameraFocal> focal = options.cameraFocal;
        if (!focal && !options.perspective.focalMm && !options.perspective.aspect)
            focal = exifFocal(picture.fileData(), picture.width(), picture.height());
        const PerspectivePlan plan =
            planPerspective(exact, picture.width(), picture.height(), options.perspective, focal);
        texture = Bitmap(); // its pixels go before the new ones are made
        texture = warpPlanned(plan, drawnOntoWhite(picture), options.threads);
        if (report)
            report->plan = plan;
        return {plan.width, plan.height + 1};
    }
    }
    throw std::invalid_argument("extractTexture: unknown texture mapping");
}
