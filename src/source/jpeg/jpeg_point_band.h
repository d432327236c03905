#pragma once

// A band of a baseline JPEG picture without restart markers decoded from a
// point the entropy scanner recorded (jpeg_entropy_scan.h), not from the
// start of the scan. Its decompressor is handed the headers with the frame
// height of the rows from one iMCU row above the point down, then made
// entropy-coded data: one iMCU row of blocks whose DC differences add up to
// the point's predictors, in codes of the file's own tables, every block
// ended at once but the first, which also carries a few AC coefficients
// whose bits bring the row to where the file's bits at the point stand in
// their byte; then the rest of that byte, and from the next byte on the
// file itself, unchanged. The made row is the one the band passes over (its
// pixels are never shown, nor read: the upsampling context of the point's
// row is not output), so a band's first row is below the point's row by
// the context rows, as for a stretch after restart markers
// (jpeg_restart_plan.h).

#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_session.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class FileBytes;
struct JpegOptions;

namespace jpegdecode {

// The made row and the rest of the byte of `at`: bytes that the data of
// `data` goes on from at its next data byte. None when the tables have no
// codes to make them with.
std::optional<std::vector<std::uint8_t>> madeRow(const JpegScanHeader &header, std::span<const std::uint8_t> data,
                                                 const JpegEntropyPoint &at);

// Opens `s` (fresh) at `at` (row 1 or below) over the headers with the frame
// height cut, the made row (kept in `made`) and the file's data from the
// point on (`data` lies in `file`, when given); the shift of the band's rows
// (its decoder's row r is the picture's row r + shift), or none when the
// row cannot be made or the library reads a frame other than the one asked
// for.
std::optional<int> openAtPoint(Session &s, std::span<const std::uint8_t> data, const JpegScanHeader &header,
                               const JpegEntropyPoint &at, std::vector<std::uint8_t> &made, const FileBytes *file);

// Decodes the picture rows [first, end) of `data` into the RGB32 rows of
// `target` (its mode and row buffer set here) from `at` (row 1 or below);
// `first` at least one iMCU row below the point's row when the upsampling
// reads the row above. False when the row cannot be made or the library
// reads a frame other than the one asked for; a library error is a Failure.
bool decodeFromPoint(std::span<const std::uint8_t> data, const JpegScanHeader &header, const JpegEntropyPoint &at,
                     const JpegOptions &options, const DecodeTarget &target, int first, int end);

} // namespace jpegdecode
