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

std::vector<JpegRestartBand> planRestartBands(const JpegRestartLayout &layout, int top, int end,
                                              std::span<const std::pair<int, int>> gaps, int threads,
                                              JpegRestartSplit how)
{
    top = std::max(top, 0);
    end = std::min(end, layout.height);
    if (how == JpegRestartSplit::Never || top >= end || layout.iMcuRows <= 0 || layout.pointStep <= 0)
        return {};
    // The rows bands may start at, past `top`.
    const int firstPoint = pointFor(layout, top) + 1;
    std::vector<int> starts{top};
    if (how == JpegRestartSplit::EveryPoint) {
        for (int p = firstPoint; bandStartAt(layout, p) < end; ++p)
            starts.push_back(bandStartAt(layout, p));
    } else {
        const int rows = end - top;
        const bool split = threads >= 2 && std::int64_t(layout.width) * rows >= kMinBandedJpegPixels;
        const int bands = split ? std::min({threads, kMaxRestartBands, rows / kMinRowsPerBand}) : 1;
        const int pointRows = layout.pointStep * layout.iMcuRows;
        for (int k = 1; k < bands; ++k) {
            const int wanted = top + int(std::int64_t(rows) * k / bands);
            const int nearest = (wanted - layout.contextRows * layout.iMcuRows + pointRows / 2) / pointRows;
            const int row = bandStartAt(layout, std::max(firstPoint, nearest));
            if (row > starts.back() && row < end)
                starts.push_back(row);
        }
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
