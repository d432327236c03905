#pragma once

#include "core/pixel_rect.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <span>

// A new `width` x `height` image (both > 0) in a 32-bit-per-pixel `format`,
// its pixels not initialised; null when the memory cannot be had.
//
// Large images get memory the kernel may back with huge pages: touching a
// fresh 100 MB buffer 4 KiB page by page costs several times more than
// decoding a photo into it.
QImage newImageBuffer(int width, int height, QImage::Format format);

// A new `width` x `height` image of which only the pixels of `region` are
// meant to be written and read: pages of the image that nothing touches
// take no memory, so a picture-size image that holds one region costs about
// the region's rows times its width (rounded out to whole pages). Pixels
// outside `region` read as 0 until written. Null when the address space
// cannot be had. Where the system cannot leave pages unbacked it is
// newImageBuffer().
QImage newRegionImageBuffer(int width, int height, QImage::Format format, const PixelRect &region);

// The memory newRegionImageBuffer() takes for `region` of a picture `width`
// pixels wide: the region's rows, each rounded out to whole pages.
std::int64_t regionImageBytes(int width, const PixelRect &region);

// The memory a newRegionImageBuffer() made for `bounds` takes once each of
// `written` (within `bounds`) is written: at most regionImageBytes() of
// each, where `bounds` is wide enough for huge pages their rows whole.
// Never more than regionImageBytes(width, bounds).
std::int64_t regionsImageBytes(int width, std::span<const PixelRect> written, const PixelRect &bounds);

// Reuse of large image blocks, for a run of many pictures of like sizes:
// a block freed while reuse is on is kept, up to `bytes` in all, and given
// to the next new image whose block has the same size, which so needs no
// fresh pages from the kernel. 0 (the start) keeps none.
void keepFreedImageBuffers(std::size_t bytes);

// Bytes of freed blocks kept for reuse now.
std::size_t keptImageBufferBytes();

// Frees kept blocks until at most `bytes` are kept.
void trimKeptImageBuffers(std::size_t bytes);
