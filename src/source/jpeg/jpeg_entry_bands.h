#pragma once

// The decode of a baseline JPEG picture in bands at once, each band's
// decompressor entering the entropy-coded data at its own place: after a
// restart marker (jpeg_restart_decode.h) or at a point the entropy scan
// found (jpeg_point_band.h). A band that cannot enter there decodes from
// the start of the scan. Every band gives the rows a decode of the whole
// picture gives.

#include "source/jpeg/jpeg_band_decode.h"
#include "source/jpeg/jpeg_restart_plan.h"
#include "source/jpeg/jpeg_session.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class FileBytes;
class WorkerPool;
struct JpegDecodeWork;
struct JpegOptions;

namespace jpegdecode {

// Opens `s` (fresh) for `band` at its own place in the data; the band's row
// shift (its decoder's row r is the picture's row r + shift), or none when
// it decodes from the start of the scan. `scratch` holds bytes its source
// serves, kept as long as the band decodes.
using BandEntry = std::function<std::optional<int>(Session &s, const JpegRestartBand &band,
                                                   std::vector<std::uint8_t> &scratch)>;

// Where the bands entered, for the decode's report.
enum class BandEntryKind { Restarts, Points };

// Decodes `bands` of the picture of `data` (in `file`, when given) with
// `options` into `target`, which has `height` rows, the columns of `crop`
// when set and not the rows of `gaps`; a target in Grey or Cmyk mode gets
// row buffers of `rowSamples` samples of its own for each band. The band
// that ends at the last row reads the rest of the file as a whole decode
// does; the others stop after their rows. Runs on `pool`. Throws the
// failure of the topmost band that fails; `work` gets the bands, the
// frame's blocks and the bytes read, however it ends.
void decodeEntryBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                      const DecodeTarget &target, int height, std::size_t rowSamples,
                      const std::vector<JpegRestartBand> &bands, const DecodeSpan &span, std::int64_t frameBlocks,
                      WorkerPool &pool, JpegDecodeWork *work, const BandEntry &entry, BandEntryKind kind);

} // namespace jpegdecode
