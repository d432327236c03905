#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <span>

// A PNG file decoded with libpng: every bit depth and colour type, 16-bit
// samples rounded to 8 bits, palette and grey expanded to RGB; interlaced
// files too. No gamma or colour profile is applied, and ancillary chunks
// are not read at all, so no compressed text or profile is inflated. The
// result is Format_ARGB32 with straight alpha when the file has alpha or a
// transparent colour, else Format_RGB32. With `size`, a file of another
// size fails before its pixels are read.
//
// The size from the header is checked against the pixel limits before any
// pixel is decoded, and the file against the least a deflate stream of its
// rows can take; libpng inflates the image data a row at a time into the
// picture's own rows, so however much the data would inflate to, no more
// than the picture's rows are made. Fails with "PNG image is not valid",
// "PNG image is not valid (libpng's reason)" or "PNG image is cut short".
QImage decodePngPixels(std::span<const std::uint8_t> data, std::optional<QSize> size = std::nullopt);

// decodePngPixels with the alpha drawn onto white: Format_RGB32.
QImage decodePng(std::span<const std::uint8_t> data);

// The width and height from the signature and IHDR at the start of the
// file; nothing when they are not a PNG's.
std::optional<QSize> pngHeaderSize(std::span<const std::uint8_t> header);
