#pragma once

// A scanner of the entropy-coded data of a baseline JPEG file: it walks the
// Huffman codes block by block without decoding them (the DC difference of
// each block and the run/size codes of its AC coefficients, their magnitude
// bits skipped) and records, at the start of chosen iMCU rows, where the
// data stands (the bit offset in the file) and each component's DC
// predictor. That is the state a decompressor carries from one row to the
// next, and what a band decoded on its own needs to start below the top of
// a file without restart markers: today each such band entropy-decodes the
// scan from its start down to its first row.
//
// Hand-written: the library keeps its decoder's bit position and
// predictors to itself. The walk reads codes as the library does (the same
// tables, the same tolerance of runs past the 63rd coefficient) and stops
// on anything it does not expect: a code in no table, data ending early, a
// marker where none belongs, a predictor outside 16 bits. Then the caller
// decodes as before.
//
// scanEntropySpeculative splits the data into chunks scanned at once. A
// thread starting at a byte of the middle of the data guesses it is at the
// start of an MCU; Huffman codes resynchronise within a few codes, so the
// walk soon passes through the same states as the true one. Each thread
// logs the positions of the MCU starts it passes and its DC sums there; the
// thread before, reaching past the chunk's start, walks on until it stands
// at an MCU start the next one logged (same bit, same place in the MCU):
// from there on both walks are the same, the next one's MCU count and sums
// off by what the earlier one knows. A walk that finds no agreement within
// the next chunk's log walks on, alone, to meet the chunk after.

#include "source/jpeg/jpeg_scan_header.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class WorkerPool;

struct JpegEntropyPoint {
    int row = 0;             // the iMCU row it starts
    std::uint64_t bit = 0;   // byte offset in the file x 8 + the bits of that byte already read
    std::array<int, kMaxScanComponents> dc{}; // each component's DC predictor there
    bool operator==(const JpegEntropyPoint &) const = default;
};

struct JpegEntropyScan {
    std::vector<JpegEntropyPoint> points; // one for each row asked for
    std::uint64_t endBit = 0;             // just past the last MCU (or the last point, for LastRow)
    bool operator==(const JpegEntropyScan &) const = default;
};

// How far a scan walks: to the last MCU, checking all the data, or only to
// the last row asked for (what a decode from the points needs: the band of
// the last point reads on from there as a whole decode does).
enum class JpegScanReach { LastMcu, LastRow };

// The largest DC predictor the scan follows; a file made by an encoder keeps
// it within 8-bit samples' 11 bits.
inline constexpr int kMaxDcPredictor = 32767;

// Scans the entropy-coded data of `data` (its headers `header`) to its last
// MCU, recording the points of `rows` (ascending iMCU rows below
// header.iMcuRows). None when the data is not as expected. Its work is
// bounded by the data, whatever the frame claims: every block takes two
// bits at least, and the walk stops where the data ends.
std::optional<JpegEntropyScan> scanEntropy(const JpegScanHeader &header, std::span<const std::uint8_t> data,
                                           std::span<const int> rows, JpegScanReach reach = JpegScanReach::LastMcu);

// Chunks of less than this are not scanned on a thread of their own: the
// resynchronisation should happen well inside one.
inline constexpr std::size_t kMinSpeculativeChunkBytes = 16 * 1024;
// MCU starts the chunks log together at most (20 bytes each, so 40 MiB),
// and never more than twice the frame's MCUs and some; a walk that would
// log more gives up. A frame of more than half as many MCUs is scanned by
// scanEntropy.
inline constexpr std::size_t kMaxSpeculativeMarks = std::size_t(1) << 21;
// Fresh guesses a thread makes after walking into a code in no table, at most.
inline constexpr int kMaxSpeculativeRestarts = 4096;

// How a scan in chunks went.
struct JpegSpeculationWork {
    int chunks = 0;
    int met = 0;                  // chunks whose walk met the next chunk's on its thread
    std::uint64_t longestSync = 0; // bits from a chunk's start to where the walk before met it
};

// The same as scanEntropy, in up to `chunks` chunks of at least
// `minChunkBytes` on `pool`; for a file without restart markers. None also
// when the frame has over kMaxSpeculativeMarks / 2 MCUs. `work`, when given,
// gets how it went.
std::optional<JpegEntropyScan> scanEntropySpeculative(const JpegScanHeader &header,
                                                      std::span<const std::uint8_t> data,
                                                      std::span<const int> rows, WorkerPool &pool, int chunks,
                                                      std::size_t minChunkBytes = kMinSpeculativeChunkBytes,
                                                      JpegSpeculationWork *work = nullptr,
                                                      JpegScanReach reach = JpegScanReach::LastMcu);

// Frames of fewer MCUs (a picture of 8 Mpx in 4:2:0, 2 Mpx in 4:4:4) are
// scanned for points in one walk: a few milliseconds, not worth the logs.
inline constexpr std::int64_t kMinSpeculativeMcus = std::int64_t(1) << 15;

// Whether scanForPoints scans `header`'s data in chunks.
bool scansInChunks(const JpegScanHeader &header);

// Bytes the logs of scanForPoints take at most on `chunks` threads.
std::uint64_t speculativeScanBytes(const JpegScanHeader &header, int chunks);

// The points of `rows` for a decode in bands from them, to the last row
// (LastRow): in chunks on all of `pool`'s threads over as much of the data
// as that row likely needs (its share of the frame's MCUs of the data,
// widened by kPointScanMargin), then, if that was not enough, on from
// where the walk got to over what the rest likely needs at the rate of
// the data walked, and at the kPointScanLooks-th look over all of it; in
// one walk for a frame too small or too large to scan in chunks (or one
// thread). None when the data is not as expected up to there.
std::optional<JpegEntropyScan> scanForPoints(const JpegScanHeader &header, std::span<const std::uint8_t> data,
                                             std::span<const int> rows, WorkerPool &pool);

// How much more data than its share the scan for a point looks at: a
// twentieth more, and 64 KiB; and how many looks it takes at most.
inline constexpr double kPointScanMargin = 1.05;
inline constexpr std::size_t kPointScanSlackBytes = 64 * 1024;
inline constexpr int kPointScanLooks = 3;
