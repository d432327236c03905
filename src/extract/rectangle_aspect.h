#pragma once

// The width-to-height ratio of the rectangle whose picture the four corners
// are, seen through a pinhole camera with square pixels and its principal
// point at the picture's centre.

#include "extract/quad_shape.h"

#include <optional>

enum class AspectSource {
    Exif,    // the focal length the picture's EXIF data give
    Focal,   // the focal length the user gave
    Corners, // the focal length estimated from the corners
    Sides,   // the mean lengths of opposite sides
    Given,   // the ratio or the whole size the user gave
};

const char *aspectSourceName(AspectSource from); // "exif", "focal", "corners", "sides", "given"

struct CameraFocal {
    double pixels = 0; // the focal length in pixels of the picture
    AspectSource from = AspectSource::Focal; // Exif or Focal
};

struct AspectEstimate {
    double aspect = 1; // width / height
    AspectSource from = AspectSource::Sides;
};

// Corner positions may be off by this much; an estimate from the corners is
// taken only when moving any corner coordinate by it keeps the ratio within
// kMaxCornerAspectSpread of the estimate (and the focal length it implies
// within the plausible range below).
inline constexpr double kCornerUncertainty = 1.0;         // pixels
inline constexpr double kMaxCornerAspectSpread = 0.005;   // relative
// Focal lengths the corners may imply, in picture diagonals: about 6 mm to
// 1300 mm in 35 mm terms.
inline constexpr double kMinFocalDiagonals = 0.15;
inline constexpr double kMaxFocalDiagonals = 30.0;

// A 35 mm equivalent focal length in pixels of a width x height picture, by
// the diagonal (43.27 mm on the 36 x 24 mm frame).
double focalPixelsFrom35mm(double millimetres, int width, int height);

// The ratio for a known focal length in pixels (Zhang and He, "Whiteboard
// scanning and image enhancement", 2003, section 3). Empty when the
// corners give no positive ratio for it.
std::optional<double> aspectForFocal(const QuadF &corners, const QuadPointF &principal, double focalPixels);

// The focal length in pixels that makes the corners' rectangle right-angled
// (ibid.); empty when a pair of opposite sides is parallel in the picture
// (a vanishing point at infinity) or the corners admit no real focal length.
std::optional<double> focalFromCorners(const QuadF &corners, const QuadPointF &principal);

// The mean length of the top and bottom sides over that of the left and right.
double aspectFromSides(const QuadF &corners);

// The ratio by the first of: `focal` (from the user or the EXIF data); a
// focal length estimated from the corners where both vanishing points are
// finite and the estimate is well conditioned (kCornerUncertainty); the
// sides.
AspectEstimate estimateAspect(const QuadF &corners, int pictureWidth, int pictureHeight,
                              const std::optional<CameraFocal> &focal);
