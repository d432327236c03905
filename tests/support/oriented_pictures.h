#pragma once

#include <QImage>
#include <QPoint>

// Pictures stored turned or mirrored as an Orientation value says (EXIF's
// and TIFF's: 1 upright, 2 mirrored left to right, 3 turned half round, 4
// mirrored top to bottom, 5 to 8 with the sides swapped), worked out pixel
// by pixel apart from the readers' own turning.
namespace testsupport {

// Where the stored pixel (c, r) stands in the upright picture of w x h, as
// the Orientation values say where the stored row 0 and column 0 lie.
QPoint uprightPlace(int orientation, int c, int r, int w, int h);

// What a file of `orientation` stores for the upright picture `up`.
QImage storedFor(const QImage &up, int orientation);

} // namespace testsupport
