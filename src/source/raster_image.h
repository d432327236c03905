#pragma once

#include <QImage>

#include <cstdint>

// The pixels the PNG, TIFF and WebP readers decode into.

// A `width` x `height` image (both > 0) for a picture, after its size has been checked
// against the pixel limits (checkPictureSize's message); Format_ARGB32 with
// `alpha`, else Format_RGB32. Fails with "Out of memory for a bitmap ..."
// when it cannot be had.
QImage newRasterImage(std::int64_t width, std::int64_t height, bool alpha);

// An ARGB32 image with straight alpha drawn onto white in place: the result
// is Format_RGB32, sharing the same pixels. Any other image is left as it is.
void flattenOntoWhite(QImage &image);
