#pragma once

#include <QImage>

// A new `width` x `height` image (both > 0) in a 32-bit-per-pixel `format`,
// its pixels not initialised; null when the memory cannot be had.
//
// Large images get memory the kernel may back with huge pages: touching a
// fresh 100 MB buffer 4 KiB page by page costs several times more than
// decoding a photo into it.
QImage newImageBuffer(int width, int height, QImage::Format format);
