#pragma once

#include "core/bitmap.h"

#include <QString>

#include <array>
#include <cstdint>

// A point in source-picture pixels; origin at the top-left pixel, Y down.
struct CornerPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const CornerPoint &) const = default;
};

// Corner 1 upper-left, 2 upper-right, 3 lower-right, 4 lower-left. Corners
// are numbered from 1 in captions and comments; Corners[0] is corner 1.
using Quad = std::array<CornerPoint, 4>;

// All working data of the tool, shared by the handlers of every window for
// the life of the process. Everything starts at zero, false, empty or (0, 0).
struct ToolState {
    Quad Corners{};
    Bitmap SourceCopy;
    Bitmap ResultBitmap;
    QString SourceFileName;
    bool PickerDone = false;
    std::int32_t MouseX = 0;
    std::int32_t MouseY = 0;
    std::uint16_t ClickFlag = 0;
    bool FreeQuadHintShown = false;
    bool RectHintShown = false;
    bool ParallelQuadHintShown = false;
    bool VerticalQuadHintShown = false;
    std::int32_t ResultColumns = 0;
    std::int32_t ResultRows = 0;
};
