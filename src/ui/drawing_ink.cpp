#include "ui/drawing_ink.h"

DrawingInk drawingInk(const QPalette &palette, QPalette::ColorGroup group)
{
    const QColor text = palette.color(group, QPalette::ButtonText);
    const QColor face = palette.color(group, QPalette::Button);
    if (group != QPalette::Disabled && text.lightness() <= face.lightness())
        return {Qt::black, kGlyphDarkGrey};
    // The accent a quarter of the way from the text to the face, as dark grey
    // stands to black on white.
    auto mix = [](int t, int f) { return t + (f - t) / 4; };
    return {text, QColor(mix(text.red(), face.red()), mix(text.green(), face.green()), mix(text.blue(), face.blue()))};
}
