#include "extract/perspective_warp.h"

#include "core/worker_pool.h"
#include "extract/perspective_warp_avx2.h"
#include "extract/warp_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using warp::kBlack;
using warp::Source;
// Rows warped per task: enough to pay for handing a task out, few enough
// that the last tasks of a texture spread over the threads.
constexpr int kBandRows = 8;
// A footprint this close to one source pixel counts as one.
constexpr double kFootprintSlack = 1e-6;
// Footprints up to this many source pixels along a side take one sample
// across it: their window (below) is under half a pixel, where a second
// sample would blur more than it would take away from aliasing.
constexpr double kMinAveragedFootprint = 1.5;
// Up to this many samples a footprint, each is a cubic one; beyond, bilinear.
constexpr int kMaxCubicSubsamples = 4;

QRgb sampleNearest(const Source &s, double x, double y)
{
    if (!s.holds(x, y))
        return kBlack;
    return s.at(int(x), int(y)) | kBlack; // x, y >= 0: truncation is the floor
}

QRgb sampleLinear(const Source &s, double x, double y)
{
    if (!s.holds(x, y))
        return kBlack;
    return warp::linearAt(s, warp::linearSteps(x), warp::linearSteps(y));
}

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline void addWeighted(Rgb &sum, QRgb p, float w)
{
    sum.r += w * float(qRed(p));
    sum.g += w * float(qGreen(p));
    sum.b += w * float(qBlue(p));
}

inline int clampedChannel(float v)
{
    return int(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

inline QRgb packed(const Rgb &c)
{
    return qRgb(clampedChannel(c.r), clampedChannel(c.g), clampedChannel(c.b));
}

// Keys' cubic convolution weights with a = -1/2 for taps at -1, 0, 1, 2
// from the pixel left of the point, t its distance from that pixel.
inline void cubicWeights(float t, float w[4])
{
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2 * t2 - t);
    w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
    w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

// The cubic in floats, added into `sum` with weight `weight`; nothing outside.
void addCubic(const Source &s, double x, double y, float weight, Rgb &sum)
{
    if (!s.holds(x, y))
        return;
    const double cx = x - 0.5, cy = y - 0.5;
    const double fx = std::floor(cx), fy = std::floor(cy);
    const int x0 = int(fx), y0 = int(fy);
    float wx[4], wy[4];
    cubicWeights(float(cx - fx), wx);
    cubicWeights(float(cy - fy), wy);
    int xs[4];
    for (int i = 0; i < 4; ++i)
        xs[i] = std::clamp(x0 - 1 + i, 0, s.width - 1);
    for (int j = 0; j < 4; ++j) {
        if (wy[j] == 0.0f)
            continue;
        const QRgb *line = s.base + qsizetype(std::clamp(y0 - 1 + j, 0, s.height - 1)) * s.stride;
        Rgb row;
        for (int i = 0; i < 4; ++i)
            addWeighted(row, line[xs[i]], wx[i]);
        sum.r += weight * wy[j] * row.r;
        sum.g += weight * wy[j] * row.g;
        sum.b += weight * wy[j] * row.b;
    }
}

QRgb sampleCubic(const Source &s, double x, double y)
{
    if (!s.holds(x, y))
        return kBlack;
    Rgb sum;
    addCubic(s, x, y, 1.0f, sum);
    return packed(sum) | kBlack;
}

// Samples across a window of `width` source pixels, at most one pixel apart.
int samplesAcross(double width)
{
    const double n = std::ceil(width - kFootprintSlack) + 1;
    if (!(n >= 1)) // NaN too
        return 1;
    return n > kMaxAreaSamplesPerSide ? kMaxAreaSamplesPerSide : int(n);
}

// Where the pixel's footprint is no larger than a source pixel along both
// sides, the cubic. Elsewhere the mean over the footprint: each source
// pixel already holds the mean over its own square, so the samples span the
// footprint less one source pixel along each side, evenly from end to end
// (the centres of the source pixels it covers when the footprint is a whole
// number of pixels, so that an exact shrink by a whole factor gives the mean
// of each block).
QRgb sampleArea(const Source &s, const Homography &m, int column, int row)
{
    const double u = column + 0.5, v = row + 0.5;
    const Homography::Steps j = m.steps(u, v);
    const double alongU = std::sqrt(j.dxdu * j.dxdu + j.dydu * j.dydu);
    const double alongV = std::sqrt(j.dxdv * j.dxdv + j.dydv * j.dydv);
    const bool shrinksU = alongU > kMinAveragedFootprint, shrinksV = alongV > kMinAveragedFootprint;
    if (!shrinksU && !shrinksV) {
        const SourcePointF p = m.map(u, v);
        return sampleCubic(s, p.x, p.y);
    }
    // The window in texture units, and its samples.
    const double spanU = shrinksU ? 1 - 1 / alongU : 0, spanV = shrinksV ? 1 - 1 / alongV : 0;
    const int nu = shrinksU ? samplesAcross(alongU - 1) : 1;
    const int nv = shrinksV ? samplesAcross(alongV - 1) : 1;
    const double stepU = nu > 1 ? spanU / (nu - 1) : 0, stepV = nv > 1 ? spanV / (nv - 1) : 0;
    const double u0 = u - spanU / 2, v0 = v - spanV / 2;
    if (nu * nv <= kMaxCubicSubsamples) {
        const float w = 1.0f / float(nu * nv);
        Rgb sum;
        for (int b = 0; b < nv; ++b)
            for (int a = 0; a < nu; ++a) {
                const SourcePointF p = m.map(u0 + a * stepU, v0 + b * stepV);
                addCubic(s, p.x, p.y, w, sum);
            }
        return packed(sum) | kBlack;
    }
    // Many samples: placed by the map's Jacobian at the pixel's centre (the
    // map is affine to within far less than a pixel across one footprint)
    // and mixed as the linear filter mixes them, each in 1/256 pixel steps.
    const SourcePointF centre = m.map(u, v);
    const double ox = centre.x - j.dxdu * spanU / 2 - j.dxdv * spanV / 2;
    const double oy = centre.y - j.dydu * spanU / 2 - j.dydv * spanV / 2;
    if (warp::linearRowAvx2Available())
        return warp::areaMeanAvx2(s, ox, oy, j.dxdu * stepU, j.dydu * stepU, j.dxdv * stepV, j.dydv * stepV, nu, nv);
    std::uint32_t r = 0, g = 0, bl = 0;
    for (int b = 0; b < nv; ++b) {
        const double rowX = ox + j.dxdv * stepV * b, rowY = oy + j.dydv * stepV * b;
        for (int a = 0; a < nu; ++a) {
            const double x = rowX + j.dxdu * stepU * a, y = rowY + j.dydu * stepU * a;
            if (!s.holds(x, y))
                continue; // black
            const QRgb p = warp::linearAt(s, warp::linearSteps(x), warp::linearSteps(y));
            r += qRed(p);
            g += qGreen(p);
            bl += qBlue(p);
        }
    }
    const std::uint32_t n = std::uint32_t(nu * nv);
    return qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((bl + n / 2) / n)) | kBlack;
}

template <typename Sample>
void warpRow(const Homography &m, QRgb *out, int width, int row, Sample sample, int first = 0)
{
    const double v = row + 0.5;
    const double x0 = m.b * v + m.c, y0 = m.e * v + m.f, w0 = m.h * v + 1;
    for (int c = first; c < width; ++c) {
        const double u = c + 0.5;
        const double w = m.g * u + w0;
        out[c] = sample((m.a * u + x0) / w, (m.d * u + y0) / w);
    }
}

struct Target {
    QRgb *base = nullptr;
    qsizetype stride = 0; // pixels
    int width = 0;
};

void warpRows(const Source &s, const Homography &m, WarpFilter filter, const Target &t, int first, int end)
{
    const int width = t.width;
    for (int r = first; r < end; ++r) {
        QRgb *out = t.base + qsizetype(r) * t.stride;
        switch (filter) {
        case WarpFilter::Nearest:
            warpRow(m, out, width, r, [&](double x, double y) { return sampleNearest(s, x, y); });
            break;
        case WarpFilter::Linear: {
            const int done = warp::linearRowAvx2Available() ? warp::warpLinearRowAvx2(s, m, out, width, r) : 0;
            warpRow(m, out, width, r, [&](double x, double y) { return sampleLinear(s, x, y); }, done);
            break;
        }
        case WarpFilter::Cubic:
            warpRow(m, out, width, r, [&](double x, double y) { return sampleCubic(s, x, y); });
            break;
        case WarpFilter::Area:
            for (int c = 0; c < width; ++c)
                out[c] = sampleArea(s, m, c, r);
            break;
        }
    }
}

} // namespace

std::optional<WarpFilter> warpFilterNamed(QByteArrayView name)
{
    for (const WarpFilter f : {WarpFilter::Nearest, WarpFilter::Linear, WarpFilter::Cubic, WarpFilter::Area})
        if (name == warpFilterName(f))
            return f;
    return std::nullopt;
}

const char *warpFilterName(WarpFilter filter)
{
    switch (filter) {
    case WarpFilter::Nearest:
        return "nearest";
    case WarpFilter::Linear:
        return "linear";
    case WarpFilter::Cubic:
        return "cubic";
    case WarpFilter::Area:
        break;
    }
    return "area";
}

void warpPerspective(const Bitmap &source, const Homography &map, WarpFilter filter, Bitmap &texture, int threads)
{
    Source s;
    if (!source.isEmpty())
        s = {source.scanLine(0), source.stride(), source.width(), source.height()};
    // Taken here, on this thread: the first write access detaches a shared texture.
    const Target t{texture.scanLine(0), texture.stride(), texture.width()};
    const int height = texture.height();
    const std::size_t bands = std::size_t((height + kBandRows - 1) / kBandRows);
    WorkerPool::shared().parallelFor(
        bands,
        [&](std::size_t band) {
            const int first = int(band) * kBandRows;
            warpRows(s, map, filter, t, first, std::min(first + kBandRows, height));
        },
        threads);
}
