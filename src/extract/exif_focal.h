#pragma once

// The camera's focal length in pixels from a JPEG file's EXIF data (libexif).

#include "extract/rectangle_aspect.h"
#include "source/jpeg/exif_orientation.h"

#include <cstdint>
#include <optional>
#include <span>

// The focal length of the picture, `width` x `height` pixels as decoded from
// `file` (a JPEG file's bytes) and turned by `orientation` (the EXIF
// Orientation it stands in, kUprightOrientation when kept as stored):
// FocalLengthIn35mmFormat when set (by the diagonal, as
// focalPixelsFrom35mm), else FocalLength with FocalPlaneXResolution in its
// FocalPlaneResolutionUnit (inches when not given), scaled by the stored
// width / PixelXDimension when the data give the width the resolution
// refers to (the stored width is the picture's height when the orientation
// swaps the sides). Empty when the file has no EXIF data or they give
// neither, or give values that are not positive.
std::optional<CameraFocal> exifFocal(std::span<const std::uint8_t> file, int width, int height, int orientation);
