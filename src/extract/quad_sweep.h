#pragma once

// The whole sweep of one run: columns planned in order, swept in parallel,
// and the failure rules of the sequential sweep kept.

#include "core/bitmap.h"
#include "extract/resample_counts.h"
#include "extract/sweep_plan.h"

namespace sweep {

// Sweeps `setup` from `source` into `target`, a bitmap of any content: each
// pixel ends up written by a sample or white. Returns the columns swept and
// the samples of the last one. A failure leaves `target` holding what the
// sequential sweep had written before it (the columns before the failing one
// and the failing column's samples before the failure), white elsewhere.
// `threads` 0 takes the worker pool's count (the CPUs this process may
// use); the result is the same for every
// count.
ResampleCounts sweepQuad(const Setup &setup, const Bitmap &source, Bitmap &target, int threads);

} // namespace sweep
