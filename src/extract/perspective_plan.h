#pragma once

// A perspective texture from four corners: its size and proportions, the
// homography onto the corners, and the warp.

#include "core/bitmap.h"
#include "core/pixel_rect.h"
#include "extract/homography.h"
#include "extract/perspective_options.h"
#include "extract/rectangle_aspect.h"

#include <cstdint>
#include <optional>

// The longest side a perspective texture may have (as the sweep's), beside
// the pixel limits of checkPictureSize.
inline constexpr std::int64_t kMaxTextureSide = std::int64_t(1) << 24;

struct PerspectivePlan {
    int width = 0;
    int height = 0;
    AspectEstimate aspect; // the ratio the size follows, and where it came from
    Homography map;        // texture to source, in edge coordinates
    WarpFilter filter = WarpFilter::Area;
    std::optional<double> dpi;
};

// Plans the texture for `corners` on a picture of pictureWidth x
// pictureHeight pixels. The aspect: a whole --size (given), --aspect W:H
// (given), else estimated (estimateAspect) with --focal before `exif`.
// The size: --size, one side of it with the other by the aspect, or else the
// longest side of the quadrilateral keeps its length along its side of the
// texture and the other follows the aspect; each side rounded, at least 1.
// Refuses a shape without a perspective (checkPerspectiveShape) and a
// texture beyond kMaxTextureSide or checkPictureSize's limits with a
// Failure, before any pixel is read.
PerspectivePlan planPerspective(const QuadF &corners, int pictureWidth, int pictureHeight,
                                const PerspectiveOptions &options, const std::optional<CameraFocal> &exif);

// A rectangle holding every source pixel the plan's warp reads, not clipped
// to any picture: the corners' bounding box (the map of the texture
// rectangle is the convex quadrilateral) widened by the filter's taps and,
// for the area filter, by the most a footprint reaches from its centre.
// Nothing when the map cannot be bounded so (its denominator not positive
// over the texture, or a bound past 2^30): the caller takes the whole source.
std::optional<PixelRect> perspectiveSampledRect(const PerspectivePlan &plan);

// The texture the plan describes, warped from `source`.
Bitmap warpPlanned(const PerspectivePlan &plan, const Bitmap &source, int threads = 0);
