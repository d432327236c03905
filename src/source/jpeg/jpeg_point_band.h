#pragma once

// A band of a baseline JPEG picture without restart markers decoded from a
// point the entropy scanner recorded (jpeg_entropy_scan.h), not from the
// start of the scan. Its decompressor is handed the headers with the frame
// height of the rows from one iMCU row above the point down, then made
// entropy-coded data: one iMCU row of blocks whose DC differences add up to
// the point's predictors, every AC coefficient zero, in codes of the file's
// own tables; then the file's bits from the point on, re-packed from that
// bit to whole bytes (0xFF bytes stuffed again), up to a later point. The
// made row is the one the band passes over; its upsampling context row is
// the point's own row, so a band's first row is below it as for a stretch
// after restart markers (jpeg_restart_plan.h).

#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_session.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct JpegOptions;

namespace jpegdecode {

// The made row and the bits of `data` from `at` to `untilBit` (a later
// point's bit, or the scan's endBit: then the data ends there, padded, with
// an end marker). None when the tables have no codes to make the row with.
std::optional<std::vector<std::uint8_t>> pointStretch(const JpegScanHeader &header, std::span<const std::uint8_t> data,
                                                      const JpegEntropyPoint &at, std::uint64_t untilBit);

// Decodes the picture rows [first, end) of `data` into the RGB32 rows of
// `target` (its mode and row buffer set here), through a stretch from `at` (row 1 or below) to `untilBit`,
// which must hold the iMCU rows of those rows and the one below. `first` at
// least one iMCU row below the point's row when the upsampling reads the
// row above. False when no stretch can be made or the library reads a
// frame other than the one asked for; a library error is a Failure.
bool decodeFromPoint(std::span<const std::uint8_t> data, const JpegScanHeader &header, const JpegEntropyPoint &at,
                     std::uint64_t untilBit, const JpegOptions &options, const DecodeTarget &target, int first,
                     int end);

} // namespace jpegdecode
