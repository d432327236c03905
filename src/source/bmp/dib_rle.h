#pragma once

#include "source/bmp/dib_header.h"

#include <QImage>

#include <cstdint>
#include <span>

// Decodes RLE8 or RLE4 `data` (rows stored bottom-up) into `image`, which is
// header.width x header.height and already holds the colour for pixels the
// data never sets. Runs and absolute blocks past a row's end are clipped, a
// delta that leaves the picture ends the decoding, as do an end-of-line past
// the last row, the end-of-bitmap marker and the end of the data.
void decodeDibRle(std::span<const std::uint8_t> data, const DibHeader &header, const DibPalette &palette,
                  QImage &image);
