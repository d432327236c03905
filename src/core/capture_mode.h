#pragma once

#include "core/exact_corners.h"
#include "core/tool_state.h"

#include <span>

enum class CaptureMode { FreeQuadMode, ParallelQuadMode, RectMode, VerticalQuadMode };

// How many presses a mode takes: 4, 3, 2 and 3.
int pressCount(CaptureMode mode);

// Which corner (0-based) the press with index `press` fills.
int cornerForPress(CaptureMode mode, int press);

// Completes `corners` from the presses already stored by cornerForPress():
// the parallelogram and rectangle rules, and for the vertical-sides mode the
// X of corner 3 taken from corner 2. Nothing is tested or reordered.
void completeCorners(CaptureMode mode, Quad &corners);

// The same rules for corners given as decimals.
void completeCorners(CaptureMode mode, QuadF &corners);

// The corners a whole capture gives for `presses` (pressCount(mode) points),
// starting from `previous` (corners no press or rule fills keep their value).
Quad cornersFromPresses(CaptureMode mode, std::span<const CornerPoint> presses, Quad previous = {});

// The same for presses given as decimals.
QuadF cornersFromPresses(CaptureMode mode, std::span<const QuadPointF> presses);

// Fails when the corner a mode's rule completes from `presses` lies beyond
// the 32 bits a corner holds, where completeCorners() would wrap: with the
// resampler's "Texture of W x H pixels is too large" for the size the
// corners really give, or else as out of range. Mouse presses never get
// there; coordinates typed on a command line can.
void checkCompletedCornersFit(CaptureMode mode, std::span<const CornerPoint> presses);

// Moves corner `index` (0-based) of a completed capture to `to`, keeping the
// mode's shape and the opposite corner: a rectangle stays an upright
// rectangle (the neighbours follow in X or Y), a parallelogram a
// parallelogram (the corner after the moved one follows), the vertical-sides
// shape keeps its upright sides and parallel edges (a corner moved sideways
// moves its side). Returns the corners.
Quad moveCorner(CaptureMode mode, Quad corners, int index, CornerPoint to);
