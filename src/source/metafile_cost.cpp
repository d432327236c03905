#include "source/metafile_cost.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace metafile_cost {

namespace {

constexpr double kCap = double(kMaxPlaybackWork) + 1;

std::int64_t toWork(double work)
{
    return std::isfinite(work) ? std::int64_t(std::clamp(work, 0.0, kCap)) : std::int64_t(kCap);
}

// The vertical extents of edges, clipped to the visible rows, as events of a
// sweep: +1 where an edge starts, -1 where it ends.
class EdgeRows {
public:
    EdgeRows(double top, double bottom) : top_(top), bottom_(bottom) {}

    void add(double y0, double y1)
    {
        if (y0 > y1)
            std::swap(y0, y1);
        y0 = std::max(y0, top_);
        y1 = std::min(y1, bottom_);
        if (!(y1 > y0))
            return;
        events_.emplace_back(float(y0), 1);
        events_.emplace_back(float(y1), -1);
    }

    // The sum over rows of k * sqrt(k) for the k edges crossing each row.
    double work()
    {
        std::sort(events_.begin(), events_.end());
        double total = 0;
        double k = 0;
        double y = top_;
        for (const auto &[at, change] : events_) { // float rows: exact within the clamped coordinates
            total += (at - y) * k * std::sqrt(k);
            k += change;
            y = at;
        }
        return total * kEdgeRowWork;
    }

private:
    double top_, bottom_;
    std::vector<std::pair<float, int>> events_; // 8 bytes an event: a record may hold a million edges
};

double visibleArea(const QRectF &bounds, const QRectF &visible)
{
    const QRectF r = bounds.normalized().intersected(visible);
    if (r.isEmpty() && !(bounds.normalized().intersects(visible)))
        return 1;
    return std::max(1.0, std::ceil(r.width() + 1) * std::ceil(r.height() + 1));
}

// Calls `edge(from, to)` for each edge of `path`: its segments (a curve's
// control polygon, which bounds the curve) and, for fills, the edge that
// closes each subpath.
template <typename F>
void forEachEdge(const QPainterPath &path, bool closeSubpaths, F &&edge)
{
    QPointF start, last;
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo()) {
            if (open && closeSubpaths)
                edge(last, start);
            start = last = p;
            open = true;
            continue;
        }
        edge(last, p);
        last = p;
    }
    if (open && closeSubpaths)
        edge(last, start);
}

} // namespace

std::int64_t fillWork(const QPainterPath &area, const QRectF &visible)
{
    EdgeRows rows(visible.top(), visible.bottom());
    forEachEdge(area, true, [&](QPointF a, QPointF b) { rows.add(a.y(), b.y()); });
    return toWork(visibleArea(area.controlPointRect(), visible) + double(area.elementCount()) + rows.work());
}

std::int64_t antialiasedFillWork(const QPainterPath &area, const QRectF &visible)
{
    double length = 0;
    forEachEdge(area, true, [&](QPointF a, QPointF b) { length += std::abs(b.x() - a.x()) + std::abs(b.y() - a.y()); });
    return cappedSum(fillWork(area, visible), toWork(length * kAntialiasedEdgePixelWork));
}

std::int64_t strokeWork(const QPainterPath &line, double width, bool dashed, const QRectF &visible)
{
    const double reach = visible.width() + visible.height();
    if (!(width > 1)) {
        double pixels = 0;
        forEachEdge(line, false, [&](QPointF a, QPointF b) {
            pixels += std::min(std::hypot(b.x() - a.x(), b.y() - a.y()), reach) + 1;
        });
        return toWork(pixels * kLinePixelWork + double(line.elementCount()) * kSegmentWork);
    }
    // The outline of a wide line: each segment's two sides, reaching half
    // the width beyond its ends, and the join or cap at each point.
    const double half = width / 2;
    EdgeRows rows(visible.top(), visible.bottom());
    double area = 0;
    forEachEdge(line, false, [&](QPointF a, QPointF b) {
        const double y0 = std::min(a.y(), b.y()) - half;
        const double y1 = std::max(a.y(), b.y()) + half;
        rows.add(y0, y1);
        rows.add(y0, y1);
        rows.add(b.y() - half, b.y() + half);
        rows.add(b.y() - half, b.y() + half);
        area += (std::min(std::hypot(b.x() - a.x(), b.y() - a.y()), reach) + width) * width;
    });
    // The outline is filled once, clipped: no pixel is painted twice.
    area = std::min(area, visibleArea(line.controlPointRect().adjusted(-half, -half, half, half), visible));
    const double work = area + rows.work() + double(line.elementCount()) * kSegmentWork;
    return toWork(work * (dashed ? kDashedStrokeFactor : 1));
}

std::int64_t glyphWork(int pixelSize)
{
    const double px = std::max(pixelSize, 1);
    return toWork(kGlyphWork + px * double(px <= kMaxCachedGlyphPixels ? kCachedGlyphPixelWork : kUncachedGlyphPixelWork));
}

std::int64_t outlineGlyphWork(int pixelSize)
{
    const double px = std::max(pixelSize, 1);
    return toWork(kOutlineGlyphWork + px * px / 2);
}

std::int64_t regionWork(std::int64_t rectsA, std::int64_t rectsB)
{
    return cappedSum(cappedSum(rectsA, rectsB) * kRegionRectWork, 1);
}

std::int64_t cappedSum(std::int64_t a, std::int64_t b)
{
    const std::int64_t cap = kMaxPlaybackWork + 1;
    a = std::clamp<std::int64_t>(a, 0, cap);
    b = std::clamp<std::int64_t>(b, 0, cap);
    return std::min(cap, a + b);
}

} // namespace metafile_cost
