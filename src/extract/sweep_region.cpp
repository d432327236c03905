#include "extract/sweep_region.h"

#include "core/failure.h"
#include "core/float_ops.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sweep {

namespace {

// Bounds beyond this are not bounded at all (the caller decodes whole).
constexpr double kBoundLimit = 1073741824.0; // 2^30
// Each float addition is off by at most half a unit in the last place of
// its result, |v| * 2^-24; twice that is the margin taken.
constexpr double kDriftPerAdd = 1.0 / 8388608.0; // 2^-23
// Pixels added on every side for the rounding of a position to its pixel.
constexpr double kRoundingMargin = 2.0;

struct Extent {
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;

    void add(double x0, double y0, double x1, double y1, double drift)
    {
        left = std::min({left, x0 - drift, x1 - drift});
        right = std::max({right, x0 + drift, x1 + drift});
        top = std::min({top, y0 - drift, y1 - drift});
        bottom = std::max({bottom, y0 + drift, y1 + drift});
    }
};

// Adds the samples of one column that land in the texture; false when the
// column fails its row steps.
bool addColumn(const Setup &setup, const ColumnStart &s, Extent &extent)
{
    float stepX = 0, stepY = 0;
    try {
        const double height = double(s.bottomY) - double(s.topY);
        stepX = fp::toFloat(fp::divide(double(s.bottomX) - double(s.topX), height));
        stepY = fp::toFloat(fp::divide(height, double(setup.texHeight)));
    } catch (const Failure &) {
        return false;
    }
    // Samples taken: while SampleY <= BottomY, so about height / stepY + 1,
    // two more for the drift; those from row TexHeight on are dropped.
    double last = double(setup.texHeight - 1);
    if (stepY > 0)
        last = std::min(last, std::floor((double(s.bottomY) - double(s.topY)) / double(stepY)) + 2);
    else
        last = std::min(last, 1.0); // the first sample, and a second that ends or stops the column
    last = std::max(last, 0.0);
    const double x0 = s.topX, y0 = s.topY;
    const double x1 = x0 + last * double(stepX), y1 = y0 + last * double(stepY);
    const double reach = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    extent.add(x0, y0, x1, y1, last * reach * kDriftPerAdd + kRoundingMargin);
    return true;
}

} // namespace

std::optional<PixelRect> sampledRect(const Setup &setup)
{
    // A texture of no pixels fails or keeps nothing; it is not bounded.
    if (setup.texWidth <= 0 || setup.texHeight <= 0)
        return std::nullopt;
    ColumnPlanner planner(setup);
    Extent extent;
    std::vector<ColumnStart> columns;
    std::int64_t seen = 0;
    constexpr std::size_t kBatch = 4096;
    while (!planner.done() && seen < setup.texWidth) {
        planner.next(columns, std::size_t(std::min<std::int64_t>(kBatch, setup.texWidth - seen)));
        for (const ColumnStart &s : columns)
            if (!addColumn(setup, s, extent))
                return std::nullopt;
        seen += std::int64_t(columns.size());
        if (columns.empty())
            break;
    }
    // A stop beyond the texture's columns changes no kept pixel, but the run fails.
    if (planner.stop())
        return std::nullopt;
    if (!(extent.left <= extent.right))
        return PixelRect{};
    const double left = std::floor(extent.left), top = std::floor(extent.top);
    const double right = std::ceil(extent.right) + 1, bottom = std::ceil(extent.bottom) + 1;
    if (std::max({std::fabs(left), std::fabs(top), std::fabs(right), std::fabs(bottom)}) > kBoundLimit)
        return std::nullopt;
    return PixelRect{int(left), int(top), int(right), int(bottom)};
}

} // namespace sweep
