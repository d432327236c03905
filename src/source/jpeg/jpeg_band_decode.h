#pragma once

// The decode of a one-scan JPEG picture in horizontal bands at once, each
// band with its own decompressor over the same bytes (planned by
// jpeg_bands.h). Every band gives the rows a decode of the whole picture
// gives, so the picture is the same pixel for pixel.
//
// Each decompressor costs its own working buffers besides the picture:
// about 38 bytes a column for a 4:2:0 file (220 KiB at 6000 columns), and a
// window of the file's bytes (256 KiB) that moves on with it.

#include "source/jpeg/jpeg_bands.h"
#include "source/jpeg/jpeg_session.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class FileBytes;
class WorkerPool;
struct JpegDecodeWork;
struct JpegOptions;

namespace jpegdecode {

// Whether `c` (its header read, its output set for `mode`) may be decoded
// in bands: one scan holding every component, Huffman or arithmetic coding,
// full size, no colour quantizing, libjpeg's fancy upsampling (never its
// merged one), vertical sampling factors of 1 or 2 and horizontal ones of
// 1, 2 or 4, and no more blocks than the scan-work limit. Skipping rows of
// such a file runs the same entropy decoding as reading them, and the rows
// read after a skip are the rows a whole decode gives (the table of
// generated files in the tests holds every case allowed here).
bool decodesInBands(const jpeg_decompress_struct &c, OutputMode mode);

// The picture's shape for planJpegBands.
JpegBandShape bandShape(const jpeg_decompress_struct &c, std::size_t dataBytes);

// The rows a decode gives, [first band's start, end), and when `crop` is set
// only its columns, as the library widens them (the first band's decoder
// writes back where they start). Below `end` nothing more of the file is
// read.
struct DecodeSpan {
    int end = 0;
    std::optional<ColumnCrop> crop;
    RowGaps gaps; // rows passed over, not decoded
};

// Decodes the picture of `data` (in `file`, when given) with `options`
// into `target`, which has `height` rows, the rows and columns of `span`; a target in Grey, Cmyk or Palette
// mode gets row buffers of `rowSamples` samples of its own for each band.
// `starts` are the bands' first rows (ascending, starting with 0). Runs on
// `pool`; a band whose decompressor has not begun when the band above
// reaches it is decoded on by that band's decompressor, so with no thread
// free the decode is one decompressor going from top to bottom; a band is
// started only when it reaches its rows sooner than that, as `cost` prices
// the rows. Throws the
// decoder's Failure; `work` gets the blocks counted and the decompressors
// used, however it ends.
void decodeBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                 const DecodeTarget &target, int height, std::size_t rowSamples, const std::vector<int> &starts,
                 const DecodeSpan &span, const JpegRowCost &cost, WorkerPool &pool, JpegDecodeWork *work);

} // namespace jpegdecode
