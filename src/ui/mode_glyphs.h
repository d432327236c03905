#pragma once

#include <QIcon>
#include <QImage>

// The 28 x 28 glyphs of the four capture-mode buttons: black drawings with a
// few dark-grey pixels on white, white (the bottom-left pixel's colour)
// being transparent on the button face.
enum class ModeGlyph { Free, ParallelQuad, Rect, VerticalQuad };

inline constexpr int kGlyphSize = 28;

QImage modeGlyphPicture(ModeGlyph glyph); // 24-bit colour on white
QIcon modeGlyphIcon(ModeGlyph glyph);     // the picture with its white transparent
