#include "source/jpeg/jpeg_restart_plan.h"

#include "source/jpeg/jpeg_bands.h"

#include <algorithm>

namespace {

// The first row of a band whose data starts at `point`.
int bandStartAt(const JpegRestartLayout &l, int point)
{
    return (point * l.pointStep + l.contextRows) * l.iMcuRows;
}

// The last point whose data gives row `first` with all its context.
int pointFor(const JpegRestartLayout &l, int first)
{
    const int needed = std::max(0, first / l.iMcuRows - l.contextRows);
    return needed / l.pointStep;
}

} // namespace

int mostPlannedRestartBands(int width, int rows, int threads)
{
    const bool split = threads >= 2 && std::int64_t(width) * rows >= kMinBandedJpegPixels;
    return split ? std::min({threads, kMaxRestartBands, rows / kMinRowsPerBand}) : 1;
}

std::vector<JpegRestartBand> planRestartBands(const JpegRestartLayout &layout, int top, int end,
                                              std::span<const std::pair<int, int>> gaps, int threads,
                                              JpegRestartSplit how)
{
    top = std::max(top, 0);
    end = std::min(end, layout.height);
    if (how == JpegRestartSplit::Never || top >= end || layout.iMcuRows <= 0 || layout.pointStep <= 0)
        return {};
    // The rows bands may start at, past `top`.
    std::vector<int> points;
    for (int p = pointFor(layout, top) + 1; bandStartAt(layout, p) < end; ++p)
        points.push_back(bandStartAt(layout, p));
    std::vector<int> starts{top};
    if (how == JpegRestartSplit::EveryPoint) {
        starts.insert(starts.end(), points.begin(), points.end());
    } else {
        const int most = mostPlannedRestartBands(layout.width, end - top, threads);
        // The rows between those starts, in as few bands as give the
        // shortest longest band: the same number of them in each.
        const int stretches = int(points.size()) + 1;
        const int each = (stretches + std::max(most, 1) - 1) / std::max(most, 1);
        for (std::size_t k = std::size_t(each); k < std::size_t(stretches); k += std::size_t(each))
            starts.push_back(points[k - 1]);
    }
    // A band starts after each gap, so that none decodes a gap's rows.
    for (const auto &gap : gaps)
        if (gap.second > top && gap.second < end)
            starts.push_back(gap.second);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<JpegRestartBand> bands;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        int first = starts[k];
        int last = k + 1 < starts.size() ? starts[k + 1] : end;
        for (const auto &gap : gaps) {
            if (gap.first <= first && first < gap.second)
                first = gap.second;
            if (gap.first < last && last <= gap.second)
                last = std::max(first, gap.first);
        }
        if (first < last)
            bands.push_back({first, last, pointFor(layout, first)});
    }
    return bands;
}
