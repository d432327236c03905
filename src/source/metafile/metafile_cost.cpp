#include "source/metafile/metafile_cost.h"

#include <algorithm>
#include <cassert>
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

// The vertical extent of an edge clipped to the rows [top, bottom], as the
// ends of a float span; false when nothing of it is left.
bool clippedSpan(double y0, double y1, double top, double bottom, float &from, float &to)
{
    if (y0 > y1)
        std::swap(y0, y1);
    y0 = std::max(y0, top);
    y1 = std::min(y1, bottom);
    from = float(y0);
    to = float(y1);
    // An edge flat in floats crosses no row. Counted, it would turn the
    // count of edges negative for a moment where no other edge is open, and
    // the sum into NaN: a charge of the whole budget.
    return to > from;
}

// The vertical extents of edges, clipped to the visible rows, swept from top
// to bottom.
class EdgeRows {
public:
    EdgeRows(double top, double bottom) : top_(top), bottom_(bottom) {}

    void add(double y0, double y1)
    {
        float from, to;
        if (!clippedSpan(y0, y1, top_, bottom_, from, to))
            return;
        starts_.push_back(from);
        ends_.push_back(to);
    }

    // The sum over rows of k * sqrt(k) for the k edges crossing each row.
    double work()
    {
        std::sort(starts_.begin(), starts_.end());
        std::sort(ends_.begin(), ends_.end());
        double total = 0;
        double k = 0;
        double y = top_;
        // Ends before starts where they meet: the order there adds nothing.
        std::size_t s = 0, e = 0;
        while (s < starts_.size() || e < ends_.size()) {
            const bool end = e < ends_.size() && (s == starts_.size() || ends_[e] <= starts_[s]);
            const double at = end ? ends_[e++] : starts_[s++]; // float rows: exact within the clamped coordinates
            total += (at - y) * k * std::sqrt(k);
            k += end ? -1 : 1;
            y = at;
        }
        return total * kEdgeRowWork;
    }

private:
    double top_, bottom_;
    // 4 bytes an end: a record may hold a million edges.
    std::vector<float> starts_;
    std::vector<float> ends_;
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

bool PlaybackBudget::charge([[maybe_unused]] Charge kind, std::int64_t work)
{
    assert((expected_ & kind) != 0 && "a record charged work its record table entry does not name");
    if (exhausted_ || work > left_) {
        exhausted_ = true;
        return false;
    }
    left_ -= work;
    return true;
}

std::int64_t brushFillPixelWork(bool hatched, bool patterned, bool rasterOp)
{
    const std::int64_t pixelWork = hatched ? kHatchFillPixelWork : patterned ? kPatternFillPixelWork : 1;
    return rasterOp ? std::max(pixelWork, kRasterOpFillPixelWork) : pixelWork;
}

std::int64_t blitPixelWork(bool turned, bool blended, bool stretched)
{
    return turned ? kTurnedBlitPixelWork : blended ? kBlendBlitPixelWork : stretched ? kStretchBlitPixelWork
                                                                                    : kCopyBlitPixelWork;
}

std::int64_t fillWork(const QPainterPath &area, const QRectF &visible)
{
    EdgeRows rows(visible.top(), visible.bottom());
    forEachEdge(area, true, [&](QPointF a, QPointF b) { rows.add(a.y(), b.y()); });
    return toWork(visibleArea(area.controlPointRect(), visible) + double(area.elementCount()) + rows.work());
}

std::int64_t fillWorkAt(const QPainterPath &area, const QRectF &visible, std::int64_t pixelWork)
{
    const double pixels = visibleArea(area.controlPointRect(), visible);
    return cappedSum(fillWork(area, visible), toWork(pixels * double(pixelWork - 1)));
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

std::int64_t frameRegionWork(std::int64_t rects)
{
    return 9 * regionWork(rects, rects);
}

std::int64_t textRunWork(std::size_t count, int pixelSize)
{
    return cappedSum(std::int64_t(count) * glyphWork(pixelSize), 0);
}

FigureWorkFloor::FigureWorkFloor(const QRectF &visible, double penWidth)
    : top_(visible.top()), bottom_(visible.bottom()), reach_(visible.width() + visible.height()),
      half_(penWidth / 2), wide_(penWidth > 1)
{
}

void FigureWorkFloor::add(QPointF p)
{
    ++points_;
    if (open_)
        edge(last_, p);
    last_ = p;
    open_ = true;
}

void FigureWorkFloor::edge(QPointF a, QPointF b)
{
    fillExtent_ += extent(a.y(), b.y());
    if (wide_) {
        const double y0 = std::min(a.y(), b.y()) - half_;
        const double y1 = std::max(a.y(), b.y()) + half_;
        strokeExtent_ += 2 * extent(y0, y1) + 2 * extent(b.y() - half_, b.y() + half_);
    } else {
        linePixels_ += std::min(std::hypot(b.x() - a.x(), b.y() - a.y()), reach_) + 1;
    }
}

double FigureWorkFloor::extent(double y0, double y1) const
{
    float from, to;
    return clippedSpan(y0, y1, top_, bottom_, from, to) ? double(to) - double(from) : 0;
}

// Edges whose clipped extents add up to `extent` over rows spanning at most
// `span` cost the least when spread evenly: by Hoelder's inequality the sum
// over rows of k * sqrt(k) is at least extent^1.5 / span^0.5.
double FigureWorkFloor::rowsAtLeast(double extent) const
{
    const double span = double(float(bottom_)) - double(float(top_));
    if (!(extent > 0) || !(span > 0))
        return 0;
    return extent * std::sqrt(extent / span) * kEdgeRowWork * kRoundingMargin;
}

std::int64_t FigureWorkFloor::fill() const
{
    // Its visible area is at least one pixel; each point is an element.
    return toWork(1 + double(points_) + rowsAtLeast(fillExtent_));
}

std::int64_t FigureWorkFloor::stroke(bool dashed) const
{
    const double segments = double(points_) * kSegmentWork;
    if (!wide_)
        return toWork(linePixels_ * kRoundingMargin * kLinePixelWork + segments);
    return toWork((rowsAtLeast(strokeExtent_) + segments) * (dashed ? kDashedStrokeFactor : 1));
}

std::int64_t cappedSum(std::int64_t a, std::int64_t b)
{
    const std::int64_t cap = kMaxPlaybackWork + 1;
    a = std::clamp<std::int64_t>(a, 0, cap);
    b = std::clamp<std::int64_t>(b, 0, cap);
    return std::min(cap, a + b);
}

} // namespace metafile_cost
