#pragma once

// The row side of the quadrilateral sweep: the samples of a run of planned
// columns, read from the source and written into the texture.

#include "extract/sweep_pixels.h"
#include "extract/sweep_plan.h"

#include <QRgb>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sweep {

struct RangeResult {
    std::optional<SweepStop> stop; // the earliest stop among the columns
};

// Sweeps columns first, first + 1, ... with the given start values. Column c
// samples from (TopX, TopY) by RowStepX and RowStepY while SampleY <= BottomY
// and writes sample r into target pixel (c, r) when it lies inside the
// target. rows[i] receives the samples column first + i took, or for the
// column of the stop the samples it took before it (entries after the stop
// are left unset). Pixels of a column at or below its sample count, and
// every pixel of the columns after the stop, may be overwritten: the caller
// paints them. Columns of different calls are independent, so calls may run
// on several threads for disjoint column ranges.
RangeResult sweepColumns(const Setup &setup, std::int64_t first, std::span<const ColumnStart> starts,
                         const SourcePixels &source, const TargetPixels &target, std::span<std::int32_t> rows);

// A range of columns that all take the same rows from consecutive source
// columns (the rectangle): its rows are planned once, and bands of them can
// then be copied on several threads, each row one stretch of the texture.
struct RowCopyPlan {
    std::int64_t first = 0;   // the range's first column
    std::int64_t columns = 0; // columns in the range that lie inside the target
    std::int32_t sourceX = 0; // the source column of `first`
    std::vector<std::int32_t> sourceRows; // source row of each target row written
    std::int32_t taken = 0;   // samples each column took (before the stop, if any)
    std::optional<SweepStop> stop;
    bool stream = false; // write past the caches: the texture is much larger than they are
};

// The plan for columns first, first + 1, ... when they form such a range;
// empty otherwise (sweepColumns then sweeps them). The result of copying
// all of its rows is what sweepColumns gives for the range.
std::optional<RowCopyPlan> planRowCopy(const Setup &setup, std::int64_t first, std::span<const ColumnStart> starts,
                                       const TargetPixels &target);

// Target rows [rowBegin, rowEnd) of `plan` (indices into plan.sourceRows).
void copyPlannedRows(const RowCopyPlan &plan, const SourcePixels &source, const TargetPixels &target,
                     std::size_t rowBegin, std::size_t rowEnd);

// The vector kernel is used when the processor has it; tests and benchmarks
// switch it off to compare with the portable one.
void setVectorKernelEnabled(bool enabled);
bool vectorKernelAvailable();

} // namespace sweep
