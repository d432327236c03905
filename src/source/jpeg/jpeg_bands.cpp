#include "source/jpeg/jpeg_bands.h"

#include <algorithm>
#include <cmath>

namespace {

// jpegEntropyShare = kPeakShare * q / (q + kHalfDensity), q bytes a sample.
constexpr double kPeakShare = 0.65;
constexpr double kHalfDensity = 0.03;

// More bands than this are not worth their decompressors when they gain
// less than this share of the time of the most bands allowed.
constexpr double kBandsWithin = 1.05;

// The time of n balanced bands, as a share of one full decode.
double bandedTime(double share, int bands)
{
    return share / (1 - std::pow(1 - share, bands));
}

} // namespace

double jpegEntropyShare(const JpegBandShape &shape)
{
    if (shape.codedSamples <= 0)
        return kPeakShare;
    const double density = double(shape.dataBytes) / double(shape.codedSamples);
    return kPeakShare * density / (density + kHalfDensity);
}

std::vector<int> planJpegBands(const JpegBandShape &shape, int threads)
{
    std::vector<int> starts{0};
    const std::int64_t pixels = std::int64_t(shape.width) * shape.height;
    const int most = std::min({threads, kMaxJpegBands, shape.height / kMinRowsPerBand});
    if (most < 2 || pixels < kMinBandedJpegPixels)
        return starts;
    const double share = std::clamp(jpegEntropyShare(shape), 0.01, 0.99);
    int bands = 2;
    while (bands < most && bandedTime(share, bands) > kBandsWithin * bandedTime(share, most))
        ++bands;
    const double time = bandedTime(share, bands);
    for (int k = 1; k < bands; ++k) {
        const double at = time * (1 - std::pow(1 - share, k)) / share;
        const int row = int(at * shape.height) / kJpegBandRowStep * kJpegBandRowStep;
        if (row > starts.back() && row < shape.height)
            starts.push_back(row);
    }
    return starts;
}
