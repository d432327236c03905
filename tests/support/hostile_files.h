#pragma once

#include <QByteArray>

#include <cstdint>

// Small files that ask a reader for much work, written byte by byte from the
// formats' definitions. The tests check that each ends within its budget;
// the hostile-input benchmark replays them.
namespace hostile {

// A progressive JPEG of `width` x `height` pixels with `components` (1 or 3)
// full-resolution components: a DC scan, then `acScans` AC scans of the first
// component, none of them holding any entropy data.
QByteArray progressiveJpegWithEmptyScans(int width, int height, int components, int acScans);

// A progressive JPEG frame of `width` x `height` with four full-resolution
// components and a DC scan without data: its coefficients need 8 bytes a pixel.
QByteArray progressiveCmykJpeg(int width, int height);

// An icon whose one entry is a 1-bit DIB of `width` x `height` pixels with
// its AND mask: the colour rows alternate black and white stripes, the mask
// makes the left half of every row transparent.
QByteArray oneBitIcon(int width, int height);

} // namespace hostile
