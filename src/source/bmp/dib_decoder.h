#pragma once

#include "core/pixel_rect.h"
#include "source/bmp/dib_header.h"

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <span>

class FileBytes;

struct DibDecodeOptions {
    DibMessages messages;
    // Format_ARGB32 with the file's alpha (32-bit pixels, or an alpha bit
    // field) instead of Format_RGB32 with alpha ignored.
    bool keepAlpha = false;
    // The file the pixels lie in, when it is being loaded: the pages of the
    // rows decoded are let go as they are done with.
    const FileBytes *file = nullptr;
};

// Decodes the colour table and the pixels of `dib`, which starts with the
// information header `header` was read from; the pixels start at
// `pixelsOffset` within it.
//
// The colour table is cut short where the pixels start (a header claiming
// more colours than lie before the pixels). The picture's size is checked
// against kMaxBitmapPixels before anything is allocated.
// Fails with `truncated` when the colour table or the uncompressed rows end
// early (only the last row's padding may be missing) and with `invalid` when
// the pixels start inside the headers. RLE data cut short is no failure:
// what was decoded is kept, like a missing end-of-bitmap marker.
QImage decodeDib(std::span<const std::uint8_t> dib, const DibHeader &header, std::uint64_t pixelsOffset,
                 const DibDecodeOptions &options);

// decodeDib() in two steps, for a picture that converts its pixels later or
// only in part: the checks and the colour table, then the conversion.
struct PreparedDib {
    DibPalette palette;
    std::span<const std::uint8_t> pixels;
    bool rle = false;
};

// Everything decodeDib() checks and fails with, without converting a pixel.
PreparedDib prepareDib(std::span<const std::uint8_t> dib, const DibHeader &header, std::uint64_t pixelsOffset,
                       const DibDecodeOptions &options);

// Converts the rows and columns of `region` of uncompressed pixels into
// `image` (header.width x header.height, RGB32 or ARGB32 as the options
// say), leaving its other pixels alone; RLE pixels are converted whole,
// their stream being read from its start. Raises nothing.
void convertDib(const PreparedDib &prepared, const DibHeader &header, const DibDecodeOptions &options, QImage &image,
                const PixelRect &region);
