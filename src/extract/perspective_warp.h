#pragma once

// The perspective warp: every texture pixel is taken from the source around
// the image of its centre under a homography. Where to sample (the map) is
// kept apart from how (the filter).

#include "core/bitmap.h"
#include "extract/homography.h"

#include <QByteArrayView>

#include <optional>

enum class WarpFilter {
    Nearest, // the source pixel whose square holds the sample point
    Linear,  // bilinear between the four nearest pixel centres
    Cubic,   // Keys cubic (a = -1/2, Catmull-Rom) over 4 x 4 centres, clamped to 0-255
    Area,    // the mean over the pixel's footprint where it shrinks, Cubic where it enlarges
};

std::optional<WarpFilter> warpFilterNamed(QByteArrayView name); // "nearest", "linear", "cubic", "area"
const char *warpFilterName(WarpFilter filter);

// The area filter averages up to this many samples along each side of a
// footprint, so a texture pixel costs at most the square of it; a texture
// shrunk further than that along a side is averaged from that many samples.
inline constexpr int kMaxAreaSamplesPerSide = 32;

// Fills every pixel of `texture` (at its final size, any content; not empty)
// from `source`: texture pixel (c, r) takes the source around
// map(c + 1/2, r + 1/2), in edge coordinates (source pixel (i, j) covers
// [i, i + 1) x [j, j + 1)). A sample point outside the source, or not a
// finite number, gives black; interpolation near the source's border takes
// the border pixels for the taps beyond it. Channels are interpolated as
// the stored 8-bit values. `threads` 0 takes the worker pool's count; the
// result is the same for every count.
void warpPerspective(const Bitmap &source, const Homography &map, WarpFilter filter, Bitmap &texture,
                     int threads = 0);
