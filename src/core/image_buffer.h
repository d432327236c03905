#pragma once

#include <QImage>

#include <cstddef>

// A new `width` x `height` image (both > 0) in a 32-bit-per-pixel `format`,
// its pixels not initialised; null when the memory cannot be had.
//
// Large images get memory the kernel may back with huge pages: touching a
// fresh 100 MB buffer 4 KiB page by page costs several times more than
// decoding a photo into it.
QImage newImageBuffer(int width, int height, QImage::Format format);

// Reuse of large image blocks, for a run of many pictures of like sizes:
// a block freed while reuse is on is kept, up to `bytes` in all, and given
// to the next new image whose block has the same size, which so needs no
// fresh pages from the kernel. 0 (the start) keeps none.
void keepFreedImageBuffers(std::size_t bytes);

// Bytes of freed blocks kept for reuse now.
std::size_t keptImageBufferBytes();

// Frees kept blocks until at most `bytes` are kept.
void trimKeptImageBuffers(std::size_t bytes);
