#pragma once

// Splitting the decode of a one-scan JPEG picture into horizontal bands that
// decode at once, each with its own decompressor over the same bytes.
//
// The entropy-coded data of a scan without restart markers can only be read
// from its start, so a band first runs the entropy decoder alone over every
// row above it (jpeg_skip_scanlines: no inverse DCT, upsampling or colour
// conversion) and then decodes its own rows in full. A band further down
// therefore costs more before its first row: with e the share of the entropy
// decoding in a full decode, band k starting at the fraction x of the rows
// reaches it after e * x of a full decode's time. Bands that all finish at
// the same time T start at
//     x(k) = T * (1 - (1 - e)^k) / e,   T = e / (1 - (1 - e)^n)
// for n bands; T tends to e as n grows, so a few bands give nearly all there
// is to gain.

#include <cstdint>
#include <utility>
#include <vector>

// What the plan needs to know of a picture.
struct JpegBandShape {
    int width = 0;
    int height = 0;
    std::int64_t codedSamples = 0; // samples of all components, as coded (8 x 8 per block)
    std::int64_t dataBytes = 0;    // bytes of the file
};

// Band starts are multiples of this: a whole number of MCU rows (8 or 16
// rows in the files that are split) and of the rows read at once.
inline constexpr int kJpegBandRowStep = 16;

// Bands at most; each costs a decompressor (jpeg_band_decode.h).
inline constexpr int kMaxJpegBands = 8;

// Rows a band has at least on average: the decompressors' buffers (some 40
// bytes a column each) then stay within 4 % of the picture's own memory.
inline constexpr int kMinRowsPerBand = 256;

// Pictures below this many pixels decode in one band. Measured with
// bench_jpeg_bands (two bands against one, photo-like files at quality 90,
// on 15 CPUs and on 2): at 0.07 Mpx two bands took 1.20 to 1.75 times as
// long, at 0.13 Mpx 1.04 to 1.24, at 0.26 Mpx 1.01 to 1.07, at 0.52 Mpx
// 0.95 to 1.01, and from 1 Mpx on they gained.
inline constexpr std::int64_t kMinBandedJpegPixels = std::int64_t(1) << 19;

// The estimated share of the entropy decoding in a full decode into fresh
// memory: it grows with the coded bytes per sample. Fitted to timings of
// ten 6000 x 4000 files, each decoded in a process of its own (gradients,
// photos, noise; quality 75 to 95; 4:2:0, 4:4:4, grey), whose shares ran
// from 0.23 at 0.03 bytes a sample to 0.62 at 0.67; the fit is within 0.1
// of each.
double jpegEntropyShare(const JpegBandShape &shape);

// The first rows of the bands for `threads` threads: ascending, starting with
// 0, each a multiple of kJpegBandRowStep below the height. {0} (one band)
// for one thread, a picture below kMinBandedJpegPixels or one of fewer than
// 2 * kMinRowsPerBand rows. Uses as few bands as come within 5 % of the time
// of the most allowed (threads, kMaxJpegBands, rows / kMinRowsPerBand).
std::vector<int> planJpegBands(const JpegBandShape &shape, int threads);

// What a decompressor's passage over rows costs, in rows of a full decode of
// the whole width: a row it passes over with the entropy decoder alone (one
// above `top`, or in one of `gaps`) costs `share`, a row it decodes `share`
// plus the rest of a row's work for the share of the columns it decodes.
struct JpegRowCost {
    double share = 0;
    int top = 0;
    std::vector<std::pair<int, int>> gaps; // ascending, disjoint [first, end)
    double columnShare = 1;

    // The cost of the rows [from, to).
    double between(int from, int to) const;
    // Whether `row` lies in a gap.
    bool inGap(int row) const;
};

// A further band of a region decode is planned only when the time it saves
// is at least this share of the CPU time its pass over the rows above it
// adds; a band with so little to decode that it saves less costs more than
// it gains (rows passed over in gaps cost every band below them again).
inline constexpr double kMinBandSavingPerCost = 0.1;

// The first rows of the bands for decoding the rows [cost.top, end) of
// `shape`, as `cost` prices them, for `threads` threads: cost.top first, then
// ascending multiples of kJpegBandRowStep, none inside a gap. The bands
// finish at about the same time; of the counts allowed (threads,
// kMaxJpegBands, rows / kMinRowsPerBand) the fewest that come within 5 % of
// the time of the most, each further band saving at least
// kMinBandSavingPerCost of the CPU time it adds. One band for one thread,
// fewer than 2 * kMinRowsPerBand rows or fewer than kMinBandedJpegPixels
// decoded pixels.
std::vector<int> planJpegRegionBands(const JpegBandShape &shape, const JpegRowCost &cost, int end, int threads);
