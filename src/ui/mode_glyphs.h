#pragma once

#include "ui/drawing_ink.h"

#include <QIcon>
#include <QImage>

class QPainter;

// The 28 x 28 glyphs of the four capture-mode buttons: black drawings with a
// few dark-grey pixels on white, white (the bottom-left pixel's colour)
// being transparent on the button face.
enum class ModeGlyph { Free, ParallelQuad, Rect, VerticalQuad };

inline constexpr int kGlyphSize = 28;

// A glyph is drawn in parts, in 28 x 28 units at any scale: part 0 is its
// figure, the others the lines of its lettering, each clear of the rest.
int modeGlyphPartCount(ModeGlyph glyph);
void drawModeGlyphPart(QPainter &painter, ModeGlyph glyph, int part, const DrawingInk &ink);

QImage modeGlyphPicture(ModeGlyph glyph); // 24-bit colour on white, 28 x 28

// The glyph as a button shows it: drawn afresh at the pixel ratio of the
// screen, on a transparent ground (no light fringes), in the drawing ink of
// the application's palette (its disabled ink when the button is disabled).
QIcon modeGlyphIcon(ModeGlyph glyph);
