#include "support/oriented_pictures.h"

namespace testsupport {

QPoint uprightPlace(int orientation, int c, int r, int w, int h)
{
    switch (orientation) {
    case 2: return {w - 1 - c, r};         // row 0 top, column 0 right
    case 3: return {w - 1 - c, h - 1 - r}; // bottom, right
    case 4: return {c, h - 1 - r};         // bottom, left
    case 5: return {r, c};                 // row 0 left, column 0 top
    case 6: return {w - 1 - r, c};         // right, top
    case 7: return {w - 1 - r, h - 1 - c}; // right, bottom
    case 8: return {r, h - 1 - c};         // left, bottom
    default: return {c, r};
    }
}

QImage storedFor(const QImage &up, int orientation)
{
    const bool swapped = orientation >= 5;
    QImage stored(swapped ? up.height() : up.width(), swapped ? up.width() : up.height(), QImage::Format_RGB32);
    for (int r = 0; r < stored.height(); ++r)
        for (int c = 0; c < stored.width(); ++c)
            stored.setPixel(c, r, up.pixel(uprightPlace(orientation, c, r, up.width(), up.height())));
    return stored;
}

} // namespace testsupport
