#pragma once

#include "core/bitmap.h"
#include "core/tool_state.h"
#include "extract/resample_counts.h"

// Resamples the quadrilateral `corners` of `source` into `result`, which is
// resized to TexWidth x TexHeight (x2 - x1 by y4 - y1) and filled column by
// column. `threads` 0 takes the CPUs this process may use; the result is
// the same for every count. Raises a Failure as the extraction's failure rules say.
ResampleCounts ResampleQuad(const Quad &corners, const Bitmap &source, Bitmap &result, int threads = 0);
