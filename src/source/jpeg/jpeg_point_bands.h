#pragma once

// The decode of a baseline JPEG picture without restart markers in bands
// at once, each band's decompressor entering the entropy-coded data at the
// point of its iMCU row that the entropy scan found (jpeg_entropy_scan.h,
// jpeg_point_band.h), so that no band entropy-decodes the rows above it.
// The bands are planned as for a file with a restart marker at every iMCU
// row (jpeg_restart_plan.h); every band gives the rows a decode of the
// whole picture gives.

#include "source/jpeg/jpeg_band_decode.h"
#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_restart_plan.h"
#include "source/jpeg/jpeg_scan_header.h"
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

struct PointBands {
    JpegScanHeader header;
    JpegEntropyScan scan; // the points of the bands below the top
    std::vector<JpegRestartBand> bands;
};

// Plans the bands of the rows [top, span.end) of `data` but the gaps of
// `span`, as `how` says, for the session `s` (its header read, its output
// set for `mode`) and scans for their points on `pool`. None when the file
// is not split so (restart markers, not a baseline file of one scan, a
// decode that does not go in bands), when one band from the top is the
// plan, or when the data is not as the scan expects on the way to the last
// point (then the decode goes as it would without).
std::optional<PointBands> planPointBands(const Session &s, OutputMode mode, std::span<const std::uint8_t> data,
                                         int top, const DecodeSpan &span, WorkerPool &pool, JpegRestartSplit how);

// Decodes `plan` as decodeEntryBands does (jpeg_entry_bands.h).
void decodePointBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                      const DecodeTarget &target, int height, std::size_t rowSamples, const PointBands &plan,
                      const DecodeSpan &span, std::int64_t frameBlocks, WorkerPool &pool, JpegDecodeWork *work);

} // namespace jpegdecode
