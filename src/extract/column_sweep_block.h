#pragma once

// The block of columns both sweep kernels advance, the portable one
// (column_sweep.cpp) and the AVX2 one (column_sweep_avx2.cpp), and what
// they share.

#include "extract/sweep_pixels.h"
#include "extract/sweep_plan.h"

#include <QRgb>
#include <QtGlobal>

#include <cstdint>

namespace sweep {

inline constexpr QRgb kBlack = 0xff000000u;
inline constexpr QRgb kOpaque = 0xff000000u; // writes store the colour as a pixel write does
// The floats that round to a 32-bit integer: [-2^31, 2^31).
inline constexpr float kRoundLow = -2147483648.0f;
inline constexpr float kRoundEnd = 2147483648.0f;

// The vector kernel sweeps blocks of 8 vectors of 8 lanes, one column a
// lane, so that a row of a block is 256 consecutive bytes of the texture.
inline constexpr int kLanes = 8;
inline constexpr int kBlockColumns = 64;

// How far ahead of its samples a vector asks for source lines: the gathers
// walk down the source by a stride the hardware prefetcher does not follow.
inline constexpr float kPrefetchRows = 16.0f;
inline constexpr qsizetype kPrefetchTargetRows = 8;

enum StopKind : std::int8_t { kNoStop, kRounding, kNoEnd, kTooMany };

// Lane state of one block, laid out for the vector kernel; a block can be
// advanced a band of rows at a time.
struct alignas(32) Block {
    float x[kBlockColumns], y[kBlockColumns];           // the next sample's position
    float stepX[kBlockColumns], stepY[kBlockColumns];   // RowStepX, RowStepY
    float bottomY[kBlockColumns];
    std::int32_t act[kBlockColumns];      // -1 while the lane's column takes samples
    std::int32_t taken[kBlockColumns];    // samples taken
    std::int32_t writable[kBlockColumns]; // -1 when the lane's column lies inside the texture
    std::int32_t stopRow[kBlockColumns];
    StopKind stopKind[kBlockColumns];
    std::int64_t first = 0; // the column of lane 0
    std::int64_t row = 0;   // the next sample's row
    int lanes = 0;
    unsigned live = 0; // vectors with lanes still taking samples
    bool stopped = false;
};

// A kernel: advances block `b` to row `rowEnd` (exclusive), writing the rows
// that lie in the texture.
using AdvanceBlock = void (*)(Block &b, const Setup &setup, const SourcePixels &src, const TargetPixels &dst,
                              std::int64_t rowEnd);

} // namespace sweep
