#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <span>

// Most strips or tiles a TIFF may have (all planes together); each costs
// a decoder start, and a picture at the pixel limit in 64 x 64 tiles has
// 65,536.
inline constexpr std::uint32_t kMaxTiffChunks = std::uint32_t(1) << 18;

// The first page of a TIFF file decoded with libtiff: grey (1 to 16 bits,
// black or white as 0), RGB, palette, CMYK (converted as a CMYK JPEG is)
// and YCbCr, in strips or tiles, contiguous or in separate planes, with any
// of libtiff's compressions; 16-bit samples rounded to 8 bits, an alpha
// sample (premultiplied or not) drawn onto white. Other layouts libtiff can
// give as RGBA (LogLuv, CIE L*a*b*, subsampled YCbCr) go through its RGBA
// interface. The result is Format_RGB32, turned upright as the page's
// Orientation says (the values EXIF took from TIFF; 1, upright as stored,
// when not given), which holds a second picture while it turns.
//
// The size, the strip or tile count and the tile size are checked before
// any pixel is decoded, and every strip or tile against the end of the
// file; libtiff decodes each into a buffer of the size the header gives it,
// so no compressed data inflates beyond the picture. Fails with "TIFF image
// is not valid", "TIFF image is not valid (libtiff's reason)", "TIFF image
// is cut short" or the pixel limits' messages.
QImage decodeTiff(std::span<const std::uint8_t> data);

// What the first page's directory says, when the bytes hold it.
struct TiffHeader {
    QSize size;          // as the page stands upright: the sides swapped for Orientation 5 to 8
    int orientation = 1; // 1 to 8
};
std::optional<TiffHeader> tiffHeader(std::span<const std::uint8_t> header);
