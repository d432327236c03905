#pragma once

#include <QColor>
#include <QPalette>

// The colours of the line drawings on the button face: the glyphs and the
// frames. Black with dark-grey accents where the face is lighter than its
// text (the usual light palette); where the palette's button text is lighter
// than the face (a dark theme), the button-text colour, so that the drawings
// stay readable. Disabled drawings take the disabled button-text colour, greyed
// as disabled captions are.
struct DrawingInk {
    QColor ink;
    QColor accent; // the few dark-grey pixels of the glyphs
};

inline const QColor kGlyphDarkGrey(64, 64, 64);

DrawingInk drawingInk(const QPalette &palette, QPalette::ColorGroup group = QPalette::Active);
