#pragma once

// The memory a source picture takes while its jobs sample it, from the
// file's first bytes: what drawing their regions writes into a picture-size
// bitmap, and what its decoder keeps beside.

#include "core/pixel_rect.h"
#include "source/jpeg/jpeg_decode.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The bytes of a `width` x `height` picture of the kind `source`'s
// extension names, drawn for `regions` (clipped to it; empty: the whole
// picture), from `header`, the file's first bytes:
//  - a JPEG that stands as stored (`autoOrient` off, or no Orientation
//    that turns it) writes the columns of the regions' bounding box,
//    widened by kJpegCropMargin, in the rows that a region covers, the
//    gaps below kJpegDecodedGap rows counted as written; a turned one
//    decodes whole and then turns a copy. Beside the pixels: the frame's
//    coefficients for a file of several scans; for a file of one scan,
//    the row buffers of the most band decoders (kMaxJpegBands, or
//    kMaxRestartBands with restart markers, or, where the bands start at
//    the points of its entropy scan, those its plan may give, one more
//    after each gap between regions, no more than the threads that run
//    them) and the logs of that scan (speculativeScanBytes);
//  - a BMP writes each region alone, but an RLE one, whose stream is read
//    from its start, writes the whole picture;
//  - the other kinds decode whole.
// Regions are counted as newRegionImageBuffer() backs them
// (regionsImageBytes()), and never beyond the whole picture at 4 bytes a
// pixel. A JPEG header the decoder refuses counts its pixels alone (its
// load fails before any is made).
std::uint64_t drawnSourceBytes(const QString &source, std::span<const std::uint8_t> header, int width, int height,
                               bool autoOrient, const std::optional<std::span<const PixelRect>> &regions);

// Columns beside a JPEG region's that its decode may write: the decoder
// crops one iMCU column (at most 32 pixels) wider on each side, and the
// library rounds the crop's left edge down to a whole iMCU column.
inline constexpr int kJpegCropMargin = 64;
// Gaps between regions' rows shorter than this are counted as decoded: the
// decoder skips only gaps of kMinSkippedJpegRows or more, and twice that
// leaves room for the skip's rounding to whole iMCU rows.
inline constexpr int kJpegDecodedGap = 2 * kMinSkippedJpegRows;
// What one band decoder of a JPEG keeps for each column of the output (its
// sample rows, some 40 bytes a column).
inline constexpr std::uint64_t kJpegDecoderBytesPerColumn = 64;
