#pragma once

// Bands of a baseline JPEG picture with restart markers, each decoded from
// its own stretch of the entropy-coded data.
//
// At a restart marker the entropy coding starts afresh (DC predictions
// reset), so a decompressor handed the headers, with the frame height of
// the rows left, and then the data from that marker on decodes those rows
// as a decode of the whole file does: the bands need not entropy-decode
// what lies above them. A stretch starts where a restart interval starts an
// iMCU row. The library numbers the markers RST0 to RST7 from the start of
// the scan, so a stretch starting after marker n is preceded by empty
// restart intervals (markers alone), as many as bring the count to n
// (modulo 8) in whole iMCU rows: rows of nothing that the band passes over.
// A band reads one iMCU row above its first row when the upsampling of a
// vertically subsampled component looks at the rows above (and, the frame
// going on below it, the row below comes as in the whole decode).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Whether a file with restart markers is split at them.
enum class JpegRestartSplit {
    Planned,    // as many bands as the threads want (planRestartBands)
    EveryPoint, // a band at every row a stretch may start at (tests)
    Never,      // the bands of jpeg_bands.h, each from the start of the scan
};

// Where a picture's stretches of data may start.
struct JpegRestartLayout {
    int width = 0;
    int height = 0;
    int iMcuRows = 8;    // rows of an iMCU row
    int contextRows = 0; // iMCU rows above a band's first that its upsampling reads (0 or 1)
    int pointStep = 1;   // iMCU rows from one start of a stretch to the next
    std::int64_t restartsPerPoint = 1; // restart intervals between them
    std::int64_t restartInterval = 1;  // MCUs
    std::int64_t mcusPerIMcuRow = 1;
};

// Bands at most; each costs a decompressor and its buffers (some 40 bytes a
// column), 7 MiB for all at 6000 columns.
inline constexpr int kMaxRestartBands = 32;

struct JpegRestartBand {
    int first = 0; // rows [first, end) of the picture
    int end = 0;
    int point = 0; // its data starts at row point * pointStep * iMcuRows
};

// The bands at most that Planned splits `rows` rows of `width` pixels into
// for `threads`, besides those that start after gaps: one for one thread or
// fewer than kMinBandedJpegPixels pixels, else as many as the threads,
// kMaxRestartBands and kMinRowsPerBand allow.
int mostPlannedRestartBands(int width, int rows, int threads);

// The bands for the rows [top, end) but `gaps` (ascending, disjoint rows
// not needed, inside them), as `how` says: ascending, a band's first row
// just past a start of a stretch by the context rows (so that it reads no
// more than its rows need) or just past a gap, each band's point the last
// at or above what its first row needs. No band holds a gap's rows.
// Planned: besides those after gaps, mostPlannedRestartBands at most, each
// of the same number of stretches between starts (the last fewer), as few
// bands as give the shortest longest band.
// Empty for Never or no rows.
std::vector<JpegRestartBand> planRestartBands(const JpegRestartLayout &layout, int top, int end,
                                              std::span<const std::pair<int, int>> gaps, int threads,
                                              JpegRestartSplit how);
