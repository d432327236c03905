#pragma once

// The column side of the quadrilateral sweep: the texture size, the four
// column steps, the limits that keep every corner set finite, and the start
// values of each column in sweep order.

#include "core/tool_state.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace sweep {

// Column and sample counts stay below the 32-bit limits, and no corner set
// takes more than kMaxSamples samples in all: a column is refused at
// maxColumnSamples(TexHeight) samples, and the sweep once it needs more than
// kMaxSamples / maxColumnSamples(TexHeight) columns (and kMaxColumns).
inline constexpr std::int64_t kMaxColumns = std::int64_t(1) << 29;
inline constexpr std::int32_t kMaxColumnSamples = 1 << 30;
inline constexpr std::int64_t kMaxSamples = std::int64_t(1) << 32;

// The fixed quantities of one run. Steps and starts are 32-bit floats; the
// quotients are formed in double and rounded once.
struct Setup {
    std::int64_t texWidth = 0;  // x2 - x1
    std::int64_t texHeight = 0; // y4 - y1
    std::int32_t x2 = 0;        // the column loop runs while x2 > TopX
    float topX = 0, topY = 0, bottomX = 0, bottomY = 0; // column 0
    float topXStep = 0, topYStep = 0, bottomXStep = 0, bottomYStep = 0;
    std::int64_t columnSampleLimit = 2; // maxColumnSamples(texHeight)
    std::int64_t maxColumns = 1;        // columns allowed before the sweep is refused
};

// A float holds every integer up to 2^24 and not every one beyond: a sweep
// along a side longer than that steps past positions where adding a step of
// about one pixel no longer moves it.
inline constexpr std::int64_t kMaxExactFloatInteger = std::int64_t(1) << 24;

// Fails before anything is allocated when the texture is beyond
// kMaxBitmapPixels or its width or height beyond 32 bits, and when a side
// longer than kMaxExactFloatInteger would stall the sweep: the column loop
// for the top side, the first column's rows for the left side (each checked
// by running its position alone, without sampling).
Setup makeSetup(const Quad &corners);

// The sample limit of one column, 4 * |TexHeight| + 2 (at most
// kMaxColumnSamples). A column that ends by its own test stays below it:
// each add that moves SampleY moves it by at least half of RowStepY (less a
// float rounding), and RowStepY, even subnormal, is at least 2/3 of the
// column's height per TexHeight, so a column takes little more than
// 3 * TexHeight + 1 samples.
std::int64_t maxColumnSamples(std::int64_t texHeight);

struct ColumnStart {
    float topX, topY, bottomX, bottomY;
};

// Where the sweep stops with a failure: before sample `row` of `column`
// (row 0: before the column's first sample). Earlier points win.
struct SweepStop {
    std::int64_t column = 0;
    std::int64_t row = 0;
    QString message;
};

inline bool operator<(const SweepStop &a, const SweepStop &b)
{
    return a.column != b.column ? a.column < b.column : a.row < b.row;
}

// User-facing texts of the refusals that keep the sweep finite.
QString noEndMessage();                        // TopX stops short of x2
QString tooManyColumnsMessage(std::int64_t limit);
QString columnNoEndMessage(std::int64_t column); // SampleY stops short of BottomY
QString tooManySamplesMessage(std::int64_t column, std::int64_t limit);
QString sideBeyondFloatsMessage(const char *side, std::int64_t length); // a side stalls its positions

// Yields the start values of the columns in order, advancing TopX, TopY,
// BottomX and BottomY by repeated addition exactly as the sweep does, and
// applying the column loop test after each column.
class ColumnPlanner {
public:
    explicit ColumnPlanner(const Setup &setup);

    // Replaces `out` with the next columns, at most `capacity` of them.
    void next(std::vector<ColumnStart> &out, std::size_t capacity);

    bool done() const { return done_; }
    std::int64_t columns() const { return column_; } // planned so far
    // Set when the column loop fails or is refused; it lies after every
    // planned column.
    const std::optional<SweepStop> &stop() const { return stop_; }

private:
    Setup setup_;
    ColumnStart current_;
    std::int64_t column_ = 0;
    bool done_ = false;
    std::optional<SweepStop> stop_;
};

} // namespace sweep
