#pragma once

#include "core/bitmap.h"
#include "core/tool_state.h"

#include <QRect>

#include <cstdint>

// Drawing the corner marks on a bitmap picture's surface with the inverting
// pen: every pixel a drawing step covers becomes the inverse of what was
// there, so the same figure drawn twice restores the pixels. Whatever falls
// outside the bitmap is clipped. Each function returns the part of the bitmap
// it may have changed (empty when nothing), for the view to repaint.

// Width of the outline's pen; the markers are drawn with width 1.
inline constexpr int kOutlinePenWidth = 2;

// The three filled rectangles (x - j, y - j)-(x + j, y + j) for j = 0, 1, 2,
// each covering its columns l..r-1 and rows t..b-1: together a one-pixel
// inverted ring 4 pixels across around an unchanged 2 x 2 centre whose
// lower-right pixel is (x, y).
QRect DrawMarker(Bitmap &surface, std::int32_t x, std::int32_t y);

// Corner 1 to 2, 3, 4 and back to 1: four straight lines of pen width 2,
// aliased, each a drawing step of its own (where two lines overlap the
// pixels are inverted twice). Coordinates may lie anywhere in 32 bits.
QRect DrawOutline(Bitmap &surface, const Quad &corners);
