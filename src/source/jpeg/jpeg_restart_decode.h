#pragma once

// The decode of a baseline JPEG picture with restart markers in bands at
// once, each band's decompressor handed the headers (with the frame height
// of the rows from its stretch down) and then its own stretch of the
// entropy-coded data (planned by jpeg_restart_plan.h). Every band gives the
// rows a decode of the whole picture gives.

#include "source/jpeg/jpeg_band_decode.h"
#include "source/jpeg/jpeg_restart_plan.h"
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

// Where the bands of `c` (its header read, its output set for `mode`) may
// start, when it may be split at restart markers: a file that may decode in
// bands (decodesInBands), Huffman-coded, with a restart interval.
std::optional<JpegRestartLayout> restartLayout(const jpeg_decompress_struct &c, OutputMode mode);

// What the bands' decompressors are handed besides the file's bytes.
struct RestartStretches {
    std::size_t heightAt = 0;        // the frame height's two bytes
    std::size_t scanStart = 0;       // the first byte of the entropy-coded data
    std::vector<std::size_t> points; // where each point's stretch starts (indexRestartPoints)
};

// The stretches of `data` that `bands` start at, read by the open session
// `s` up to its first scan; none when a marker on the way is not where a
// decode from the start of the scan would restart (then the bands of
// jpeg_bands.h decode it, as they would any file).
std::optional<RestartStretches> findStretches(const Session &s, std::span<const std::uint8_t> data,
                                              const JpegRestartLayout &layout,
                                              const std::vector<JpegRestartBand> &bands);

// Decodes `bands` of the picture of `data` (in `file`, when given) with
// `options` into `target`, which has `height` rows, the columns of `crop`
// when set and not the rows of `gaps`; a target in Grey or Cmyk mode gets
// row buffers of `rowSamples` samples of its own for each band. The band
// that ends at the last row reads the rest of the file as a whole decode
// does; the others stop after their rows. Runs on `pool`. Throws the
// failure of the topmost band that fails; `work` gets the bands, the
// frame's blocks and the bytes read, however it ends.
void decodeRestartBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                        const DecodeTarget &target, int height, std::size_t rowSamples,
                        const JpegRestartLayout &layout, const RestartStretches &stretches,
                        const std::vector<JpegRestartBand> &bands, const DecodeSpan &span, std::int64_t frameBlocks,
                        WorkerPool &pool, JpegDecodeWork *work);

} // namespace jpegdecode
