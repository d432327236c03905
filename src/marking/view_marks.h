#pragma once

#include "core/bitmap.h"
#include "core/tool_state.h"

#include <cstdint>

class ImageView;

// The drawing surface of the view's picture, fetched anew for every drawing
// (a load during a wait replaces the picture). A view without a picture, or
// with one that is not a bitmap, fails with "Can only modify an image if it
// contains a bitmap".
Bitmap &drawingSurface(ImageView &view);

// A marker or the outline of `corners` drawn on the view's picture; the view
// repaints only what changed.
void DrawMarker(ImageView &view, std::int32_t x, std::int32_t y);
void DrawOutline(ImageView &view, const Quad &corners);
