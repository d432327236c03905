#include "extract/extract_texture.h"

#include "core/failure.h"
#include "core/image_buffer.h"
#include "extract/exif_focal.h"
#include "extract/sweep_plan.h"
#include "extract/sweep_region.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture.h"

#include <QImage>

#include <optional>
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

std::optional<PixelRect> textureSampledRect(const Quad &corners, const ExtractOptions &options)
{
    switch (options.mapping) {
    case TextureMapping::Sweep:
        try {
            return sweep::sampledRect(sweep::makeSetup(corners));
        } catch (const Failure &) {
            return std::nullopt; // refused before sweeping
        }
    case TextureMapping::Perspective:
        return std::nullopt; // its filters' reach is not bounded here: the whole picture
    }
    return std::nullopt;
}

bool usesFileFocal(const ExtractOptions &options)
{
    return !options.cameraFocal && !options.perspective.focalMm && !options.perspective.aspect;
}

PictureFacts pictureFacts(const Picture &picture, bool readFileFocal)
{
    PictureFacts facts{picture.width(), picture.height(), std::nullopt};
    if (readFileFocal)
        facts.fileFocal = exifFocal(picture.fileData(), picture.width(), picture.height(), shownOrientation(picture));
    return facts;
}

PerspectivePlan planTexture(const Quad &corners, const ExtractOptions &options, const PictureFacts &facts)
{
    const QuadF exact = options.exactCorners.value_or(toQuadF(corners));
    return planPerspective(exact, facts.width, facts.height, options.perspective,
                           usesFileFocal(options) ? facts.fileFocal : options.cameraFocal);
}

std::optional<PixelRect> textureSampledRect(const Quad &corners, const ExtractOptions &options, const PictureFacts &facts)
{
    if (options.mapping != TextureMapping::Perspective)
        return textureSampledRect(corners, options);
    try {
        const std::optional<PixelRect> sampled = perspectiveSampledRect(planTexture(corners, options, facts));
        return sampled ? *sampled : wholePicture(facts.width, facts.height);
    } catch (const Failure &) {
        return std::nullopt; // refused before the picture is drawn
    }
}

PixelRect textureSourceRegion(const Quad &corners, const ExtractOptions &options, int width, int height)
{
    const PixelRect whole = wholePicture(width, height);
    const std::optional<PixelRect> sampled = textureSampledRect(corners, options);
    return sampled ? sampled->clippedTo(whole) : whole;
}

Bitmap drawTextureSource(const Picture &picture, const PixelRect &region)
{
    return drawTextureSource(picture, std::span<const PixelRect>(&region, 1));
}

Bitmap drawTextureSource(const Picture &picture, std::span<const PixelRect> regions)
{
    const int width = picture.width(), height = picture.height();
    const PixelRect whole = wholePicture(width, height);
    PixelRect bounds;
    for (const PixelRect &r : regions)
        bounds = bounds.unitedWith(r.clippedTo(whole));
    const bool coversAll = regions.size() == 1 && bounds == whole;
    if (picture.drawsRegions() && width > 0 && height > 0 && !coversAll)
        if (QImage buffer = newRegionImageBuffer(width, height, QImage::Format_RGB32, bounds); !buffer.isNull()) {
            Bitmap target(std::move(buffer));
            // Drawn when empty too: the picture fails as it would otherwise.
            picture.drawRegionsOnto(target, regions);
            return target;
        }
    return drawnOntoWhite(picture);
}

ResampleCounts mapTexture(const Bitmap &source, const Quad &corners, const ExtractOptions &options, Bitmap &texture)
{
    if (options.mapping != TextureMapping::Sweep)
        throw std::invalid_argument("mapTexture: the sweep alone maps from a drawn source");
    return ResampleQuad(corners, source, texture, options.threads);
}

ResampleCounts mapPlannedTexture(const Bitmap &source, const PerspectivePlan &plan, const ExtractOptions &options,
                                 Bitmap &texture)
{
    texture = Bitmap(); // its pixels go before the new ones are made
    texture = warpPlanned(plan, source, options.threads);
    return {plan.width, plan.height + 1};
}

ResampleCounts extractTexture(const Picture &picture, const Quad &corners, const ExtractOptions &options,
                              Bitmap &texture, TextureReport *report)
{
    switch (options.mapping) {
    case TextureMapping::Sweep: {
        const PixelRect region = textureSourceRegion(corners, options, picture.width(), picture.height());
        return mapTexture(drawTextureSource(picture, region), corners, options, texture);
    }
    case TextureMapping::Perspective: {
        // The shape before the picture is drawn or its metadata read.
        checkPerspectiveShape(options.exactCorners.value_or(toQuadF(corners)));
        const PerspectivePlan plan = planTexture(corners, options, pictureFacts(picture, usesFileFocal(options)));
        texture = Bitmap(); // its pixels go before the source's are made
        const PixelRect whole = wholePicture(picture.width(), picture.height());
        const std::optional<PixelRect> sampled = perspectiveSampledRect(plan);
        const ResampleCounts counts = mapPlannedTexture(
            drawTextureSource(picture, sampled ? sampled->clippedTo(whole) : whole), plan, options, texture);
        if (report)
            report->plan = plan;
        return counts;
    }
    }
    throw std::invalid_argument("extractTexture: unknown texture mapping");
}
