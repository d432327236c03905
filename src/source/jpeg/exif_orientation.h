#pragma once

// A JPEG's EXIF Orientation: how the stored picture is turned to stand
// upright. 1 upright as stored, 2 mirrored left to right, 3 turned half
// round, 4 mirrored top to bottom, 5 mirrored about the main diagonal
// (transposed), 6 to be turned a quarter clockwise, 7 mirrored about the
// other diagonal, 8 to be turned a quarter counter-clockwise.

#include <QImage>

#include <cstdint>
#include <span>

inline constexpr int kUprightOrientation = 1;

// The Orientation of the first image (IFD 0) of a JPEG file's EXIF data
// (libexif); 1 when there is none or its value is not one of 1 to 8.
int exifOrientation(std::span<const std::uint8_t> file);

// Whether the orientation swaps width and height (5 to 8).
constexpr bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The stored picture turned upright as `orientation` says; exact, pixel for
// pixel.
QImage uprightImage(const QImage &stored, int orientation);
