#pragma once

#include <cstdint>

// Every scan passes over all the blocks of its components, whether its data
// holds anything or not, so a small file repeating empty scans over a large
// frame costs scans x frame area. Each scan is charged its blocks before it
// is decoded. libjpeg's progressive script passes over a frame's blocks
// about five times; this allows that twice at the pixel limit with three
// full-resolution components (3 x 2^22 blocks).
inline constexpr std::int64_t kMaxJpegScanBlocks = std::int64_t(1) << 27;

// The work a decode did against its budget: the blocks of all the scans it
// began (at most the JPEG scan-work limit and one scan more; in a decode
// split into bands, those of the decompressor that counted most). A
// one-scan picture may decode in bands at once, each band with its own
// decompressor (jpeg_bands.h); the picture is the same either way.
// A baseline file with restart markers may instead be split at them, each
// band decoding its own stretch of the entropy-coded data
// (jpeg_restart_plan.h); its scan blocks are then the frame's, as one
// decompressor counts them. So are those of a baseline file without
// markers split at points its entropy scan found (jpeg_point_band.h).
struct JpegDecodeWork {
    std::int64_t scanBlocks = 0;
    int bands = 1;    // the bands the rows were split into
    int decoders = 1; // the decompressors that decoded them
    bool atRestarts = false; // the bands began at restart markers
    // Bytes of entropy-coded data the decompressors consumed, all together.
    std::int64_t scanBytesRead = 0;
    bool atPoints = false; // the bands began at points the entropy scan found
};
