#pragma once

// What the perspective warp's kernels share: raw pixel access and the
// linear filter's fixed-point arithmetic.

#include <QRgb>
#include <QtGlobal>

#include <cstdint>

namespace warp {

struct Source {
    const QRgb *base = nullptr;
    qsizetype stride = 0; // pixels
    int width = 0;
    int height = 0;

    QRgb at(int x, int y) const { return base[qsizetype(y) * stride + x]; }
    // False also for NaN.
    bool holds(double x, double y) const { return x >= 0 && x < width && y >= 0 && y < height; }
};

inline constexpr QRgb kBlack = 0xff000000u;

// The linear filter's weights, in 1/256 of a pixel.
inline constexpr int kLinearFractionBits = 8;
inline constexpr double kLinearScale = 1 << kLinearFractionBits;

// (1 - f/256) p + (f/256) q for each 8-bit channel, rounded; f in 0 .. 256.
inline std::uint32_t lerpPacked(std::uint32_t p, std::uint32_t q, std::uint32_t f)
{
    const std::uint32_t rb = (((p & 0xff00ffu) * (256 - f) + (q & 0xff00ffu) * f + 0x800080u) >> 8) & 0xff00ffu;
    const std::uint32_t g = (((p & 0xff00u) * (256 - f) + (q & 0xff00u) * f + 0x8000u) >> 8) & 0xff00u;
    return rb | g;
}

// The bilinear mix at a position held in 1/256 pixel steps of pixel-centre
// coordinates, `steps >> 8` the pixel left of (above) it; taps beyond the
// border take the border pixels. The position must lie within the source
// (edge coordinates).
inline QRgb linearAt(const Source &s, std::int64_t stepsX, std::int64_t stepsY)
{
    const int wx = int(stepsX >> kLinearFractionBits), wy = int(stepsY >> kLinearFractionBits);
    const auto fx = std::uint32_t(stepsX & ((1 << kLinearFractionBits) - 1));
    const auto fy = std::uint32_t(stepsY & ((1 << kLinearFractionBits) - 1));
    const int x0 = wx < 0 ? 0 : wx, x1 = wx + 1 < s.width ? wx + 1 : s.width - 1;
    const int y0 = wy < 0 ? 0 : wy, y1 = wy + 1 < s.height ? wy + 1 : s.height - 1;
    const QRgb *top = s.base + qsizetype(y0) * s.stride, *bottom = s.base + qsizetype(y1) * s.stride;
    return lerpPacked(lerpPacked(top[x0], top[x1], fx), lerpPacked(bottom[x0], bottom[x1], fx), fy) | kBlack;
}

// An edge-coordinate position inside the source (>= 0) as 1/256 steps of
// pixel-centre coordinates, rounded to the nearest step: a position a
// rounding error off a centre takes that centre alone. Half a pixel less
// and half a step more, plus one whole pixel so that the truncation is the
// floor: edge * 256 - 128 + 0.5 + 256, less the 256 again.
inline constexpr double kEdgeToSteps = kLinearScale / 2 + 0.5;
inline std::int64_t linearSteps(double edge)
{
    return std::int64_t(edge * kLinearScale + kEdgeToSteps) - std::int64_t(kLinearScale);
}

} // namespace warp
