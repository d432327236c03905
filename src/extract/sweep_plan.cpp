#include "extract/sweep_plan.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/float_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sweep {

namespace {

bool fitsInt32(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// A guarded column step: 0 exactly when the divisor is 0.
float guardedStep(float num, float den)
{
    return den == 0.0f ? 0.0f : fp::toFloat(double(num) / double(den));
}

// value + step in double, rounded once to float; overflow fails as the
// trapping store would.
inline float advance(float value, float step)
{
    const double sum = double(value) + double(step);
    const float f = static_cast<float>(sum);
    return std::isfinite(f) ? f : fp::toFloat(sum);
}

// The column loop as the planner runs it, TopX alone: false when TopX stops
// growing before it reaches x2.
bool topReachesCorner2(const Setup &s)
{
    float topX = s.topX;
    for (std::int64_t column = 1; column < s.maxColumns; ++column) {
        float next;
        try {
            next = advance(topX, s.topXStep);
        } catch (const Failure &) {
            return true; // the sweep's own failure
        }
        if (!(double(s.x2) > double(next)))
            return true;
        if (!(next > topX))
            return false;
        topX = next;
    }
    return true; // the column limit is the sweep's refusal
}

// The first column's rows as the sweep runs them, SampleY alone: false when
// SampleY stops growing before it passes BottomY.
bool firstColumnReachesBottom(const Setup &s)
{
    float step;
    try {
        step = fp::toFloat(fp::divide(double(s.bottomY) - double(s.topY), double(s.texHeight)));
        fp::divide(double(s.bottomX) - double(s.topX), double(s.bottomY) - double(s.topY));
    } catch (const Failure &) {
        return true; // the sweep's own failure
    }
    float y = s.topY;
    for (std::int64_t taken = 1; taken < s.columnSampleLimit; ++taken) {
        const float next = y + step;
        if (!(next <= s.bottomY))
            return true;
        if (!(next > y))
            return false;
        y = next;
    }
    return true; // the sample limit is the sweep's refusal
}

} // namespace

Setup makeSetup(const Quad &corners)
{
    // The differences are formed in 64 bits: in 32 they would wrap for
    // corners at the extremes of their range.
    const std::int64_t x1 = corners[0].X, y1 = corners[0].Y;
    const std::int64_t x2 = corners[1].X, y2 = corners[1].Y;
    const std::int64_t x3 = corners[2].X, y3 = corners[2].Y;
    const std::int64_t x4 = corners[3].X, y4 = corners[3].Y;

    Setup s;
    s.texWidth = x2 - x1;
    s.texHeight = y4 - y1;
    checkPictureSize(s.texWidth, s.texHeight, "Texture");
    if (!fitsInt32(s.texWidth) || !fitsInt32(s.texHeight))
        throw Failure(QStringLiteral("Texture of %1 x %2 pixels is out of range").arg(s.texWidth).arg(s.texHeight));

    const float topDX = static_cast<float>(x2 - x1);
    const float topDY = static_cast<float>(y2 - y1);
    const float bottomDX = static_cast<float>(x3 - x4);
    const float bottomDY = static_cast<float>(y3 - y4);
    // The pairings are deliberate: the X steps are reciprocal ratios of the
    // two edges, the Y steps each edge's own slope.
    s.topXStep = guardedStep(topDX, bottomDX);
    s.topYStep = guardedStep(topDY, topDX);
    s.bottomXStep = guardedStep(bottomDX, topDX);
    s.bottomYStep = guardedStep(bottomDY, bottomDX);

    s.x2 = corners[1].X;
    s.topX = static_cast<float>(corners[0].X);
    s.topY = static_cast<float>(corners[0].Y);
    s.bottomX = static_cast<float>(corners[3].X);
    s.bottomY = static_cast<float>(corners[3].Y);
    s.columnSampleLimit = maxColumnSamples(s.texHeight);
    s.maxColumns = std::min(kMaxColumns, std::max<std::int64_t>(1, kMaxSamples / s.columnSampleLimit));
    // Shorter sides stall only where their corners lie beyond 2^24, which the
    // sweep finds within a few samples.
    if (std::abs(s.texWidth) > kMaxExactFloatInteger && !topReachesCorner2(s))
        throw Failure(sideBeyondFloatsMessage("top", s.texWidth));
    if (std::abs(s.texHeight) > kMaxExactFloatInteger && !firstColumnReachesBottom(s))
        throw Failure(sideBeyondFloatsMessage("left", s.texHeight));
    return s;
}

std::int64_t maxColumnSamples(std::int64_t texHeight)
{
    const std::int64_t h = texHeight < 0 ? -texHeight : texHeight;
    return std::min<std::int64_t>(kMaxColumnSamples, 4 * h + 2);
}

QString noEndMessage()
{
    return QStringLiteral("The marked shape cannot be extracted: its columns never reach corner 2");
}

QString tooManyColumnsMessage(std::int64_t limit)
{
    return QStringLiteral("The marked shape cannot be extracted: it needs more than %1 columns").arg(limit);
}

QString columnNoEndMessage(std::int64_t column)
{
    return QStringLiteral("The marked shape cannot be extracted: column %1 never reaches its bottom edge")
        .arg(column + 1);
}

QString tooManySamplesMessage(std::int64_t column, std::int64_t limit)
{
    return QStringLiteral("The marked shape cannot be extracted: column %1 needs more than %2 samples")
        .arg(column + 1)
        .arg(limit);
}

QString sideBeyondFloatsMessage(const char *side, std::int64_t length)
{
    return QStringLiteral("The marked shape cannot be extracted: its %1 side of %2 pixels is longer than "
                          "its float positions can step through one pixel at a time (%3)")
        .arg(QString::fromUtf8(side))
        .arg(length)
        .arg(kMaxExactFloatInteger);
}

ColumnPlanner::ColumnPlanner(const Setup &setup)
    : setup_(setup), current_{setup.topX, setup.topY, setup.bottomX, setup.bottomY}
{
}

void ColumnPlanner::next(std::vector<ColumnStart> &out, std::size_t capacity)
{
    out.clear();
    while (!done_ && out.size() < capacity) {
        out.push_back(current_);
        ColumnStart n;
        try {
            n.topX = advance(current_.topX, setup_.topXStep);
            n.bottomX = advance(current_.bottomX, setup_.bottomXStep);
            n.topY = advance(current_.topY, setup_.topYStep);
            n.bottomY = advance(current_.bottomY, setup_.bottomYStep);
        } catch (const Failure &f) {
            ++column_;
            stop_ = SweepStop{column_, 0, f.message()};
            done_ = true;
            break;
        }
        ++column_;
        if (!(double(setup_.x2) > double(n.topX))) {
            done_ = true;
            break;
        }
        // TopX only moves by its fixed step: once it fails to grow it never
        // reaches x2.
        if (!(n.topX > current_.topX)) {
            stop_ = SweepStop{column_, 0, noEndMessage()};
            done_ = true;
            break;
        }
        if (column_ >= setup_.maxColumns) {
            stop_ = SweepStop{column_, 0, tooManyColumnsMessage(setup_.maxColumns)};
            done_ = true;
            break;
        }
        current_ = n;
    }
}

} // namespace sweep
