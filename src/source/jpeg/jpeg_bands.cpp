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

// Rows of [from, to) that a region decode decodes: at or below `top`, in no gap.
int decodedRows(const JpegRowCost &cost, int from, int to)
{
    from = std::max(from, cost.top);
    int rows = std::max(0, to - from);
    for (const auto &[first, end] : cost.gaps)
        rows -= std::max(0, std::min(end, to) - std::max(first, from));
    return rows;
}

// Where a band may start, with the cost of the rows from the top down to it.
struct BandStartRows {
    std::vector<int> rows;
    std::vector<double> costs;
};

// Bands starting at cost.top and at some of `at`, no more than `bands`, none
// taking longer than `limit` (the rows above it and its own rows, down to
// the one costing `total` from the top); empty when they cannot.
std::vector<int> placeBands(const JpegRowCost &cost, const BandStartRows &at, double total, double limit, int bands)
{
    std::vector<int> starts{cost.top};
    double passed = cost.share * cost.top; // a band's pass above it, less the cost from the top to its start
    std::size_t next = 0;
    for (;;) {
        if (passed + total <= limit)
            return starts;
        if (int(starts.size()) == bands)
            return {};
        std::size_t reach = next;
        while (reach < at.rows.size() && passed + at.costs[reach] <= limit)
            ++reach;
        if (reach == next)
            return {};
        next = reach;
        starts.push_back(at.rows[reach - 1]);
        passed = cost.share * starts.back() - at.costs[reach - 1];
    }
}

// A region decode's bands with what they cost.
struct RegionPlan {
    std::vector<int> starts;
    double time = 0; // of the band that finishes last
    double cpu = 0;  // of all the bands
};

// The region decode in at most `bands` bands that finish the soonest.
RegionPlan balancedRegionBands(const JpegRowCost &cost, const BandStartRows &at, int end, double total, int bands)
{
    double low = 0, high = cost.share * cost.top + total;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (placeBands(cost, at, total, mid, bands).empty() ? low : high) = mid;
    }
    RegionPlan plan{placeBands(cost, at, total, high, bands), 0, total};
    for (std::size_t k = 0; k < plan.starts.size(); ++k) {
        const int first = plan.starts[k];
        const int last = k + 1 < plan.starts.size() ? plan.starts[k + 1] : end;
        plan.time = std::max(plan.time, cost.share * first + cost.between(first, last));
        plan.cpu += cost.share * first;
    }
    return plan;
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

bool JpegRowCost::inGap(int row) const
{
    return std::any_of(gaps.begin(), gaps.end(), [row](const auto &g) { return row >= g.first && row < g.second; });
}

double JpegRowCost::between(int from, int to) const
{
    if (to <= from)
        return 0;
    return share * (to - from) + (1 - share) * columnShare * decodedRows(*this, from, to);
}

std::vector<int> planJpegRegionBands(const JpegBandShape &shape, const JpegRowCost &cost, int end, int threads)
{
    const int rows = end - cost.top;
    const int most = std::min({threads, kMaxJpegBands, rows / kMinRowsPerBand});
    const double pixels = cost.columnShare * shape.width * decodedRows(cost, cost.top, end);
    if (most < 2 || pixels < double(kMinBandedJpegPixels))
        return {cost.top};
    BandStartRows at;
    double above = 0;
    for (int row = (cost.top / kJpegBandRowStep + 1) * kJpegBandRowStep; row < end; row += kJpegBandRowStep)
        if (!cost.inGap(row)) {
            above += cost.between(at.rows.empty() ? cost.top : at.rows.back(), row);
            at.rows.push_back(row);
            at.costs.push_back(above);
        }
    const double total = cost.between(cost.top, end);
    std::vector<RegionPlan> plans;
    for (int bands = 1; bands <= most; ++bands)
        plans.push_back(balancedRegionBands(cost, at, end, total, bands));
    const double fastest = plans.back().time;
    std::size_t chosen = 0;
    for (std::size_t n = 1; n < plans.size() && plans[chosen].time > kBandsWithin * fastest; ++n) {
        const double saved = plans[chosen].time - plans[n].time;
        if (saved < kMinBandSavingPerCost * (plans[n].cpu - plans[chosen].cpu))
            break;
        chosen = n;
    }
    return plans[chosen].starts;
}
