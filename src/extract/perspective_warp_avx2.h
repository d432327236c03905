#pragma once

// The linear filter's row kernel with AVX2: the map of eight pixels at a
// time in double vectors, their taps gathered (or picked out of row loads
// where they share two source rows), mixed in 16-bit lanes as lerpPacked()
// mixes them; and the area filter's many-sample mean built from the same
// eight-lane mix.

#include "extract/homography.h"
#include "extract/warp_pixels.h"

namespace warp {

// Whether the AVX2 kernels are used: the processor has AVX2 and FMA, and
// they are not switched off (tests and benchmarks compare them with the
// portable kernels).
bool linearRowAvx2Available();
void setWarpVectorKernelsEnabled(bool enabled);

// Texture pixels first .. width - 1 of `row`, as the scalar linear filter
// gives them up to the rounding of a product; returns the first pixel it
// left for the scalar kernel (fewer than 8 at the row's end).
int warpLinearRowAvx2(const Source &s, const Homography &m, QRgb *out, int width, int row);

// The mean of nu x nv linear samples at (x0 + a dxa + b dxb, y0 + a dya +
// b dyb), a < nu, b < nv, in edge coordinates, black outside the source;
// the area filter's many-sample footprint.
QRgb areaMeanAvx2(const Source &s, double x0, double y0, double dxa, double dya, double dxb, double dyb, int nu,
                  int nv);

} // namespace warp
