#pragma once

#include "core/pixel_rect.h"
#include "source/jpeg/jpeg_options.h"
#include "source/jpeg/jpeg_restart_plan.h"
#include "source/jpeg/jpeg_work.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

class FileBytes;
class WorkerPool;

// Gaps shorter than this between the rows of several regions are decoded:
// a skip costs a restart of the row pipeline, about an iMCU row's work.
inline constexpr int kMinSkippedJpegRows = 32;

// The frame size read from a JPEG file's header.
struct JpegFrameSize {
    int width = 0;
    int height = 0;
};

// Reads the header (up to the first scan) of a JPEG file and checks the frame
// size against kMaxBitmapPixels. Fails with "JPEG error #N" (the library's
// message number) when the decoder refuses the header. When `data` lies in
// `file`, the pages read are let go afterwards.
JpegFrameSize readJpegFrameSize(std::span<const std::uint8_t> data, const FileBytes *file = nullptr);

// Who decodes a picture and in which bands (tests and benchmarks choose).
struct JpegDecodeSplit {
    WorkerPool *pool = nullptr;   // null: WorkerPool::shared()
    std::vector<int> bandStarts;  // empty: planned for the pool's threads; {0}: one band
    // With no bandStarts, a baseline file with restart markers splits at
    // them where it can (jpeg_restart_plan.h), else as jpeg_bands.h plans.
    JpegRestartSplit restarts = JpegRestartSplit::Planned;
    // The same for a baseline file of one scan without restart markers, split
    // at points its entropy scan finds (jpeg_point_bands.h) where the data is
    // as the scan expects, at an iMCU row where a restart file could be.
    JpegRestartSplit scanned = JpegRestartSplit::Planned;
};

// Decodes the whole picture with `options` into a new RGB32 image. Fails
// with "JPEG error #N" when the decoder refuses the data; data cut short or
// corrupt entropy data is no failure (the decoder fills what is missing).
// When `data` lies in `file`, the decoder lets each window of it go once
// past it, and a file found shrunk fails with "Stream read error".
QImage decodeJpeg(std::span<const std::uint8_t> data, const JpegOptions &options, JpegDecodeWork *work = nullptr,
                  const FileBytes *file = nullptr, const JpegDecodeSplit &split = {});

// The same, written straight into the rows of `image`, which must be an
// RGB32 image of the output size (else a Failure, and `image` is left
// alone). A failure may leave the rows decoded before it.
void decodeJpegInto(std::span<const std::uint8_t> data, const JpegOptions &options, QImage &image,
                    JpegDecodeWork *work = nullptr, const FileBytes *file = nullptr, const JpegDecodeSplit &split = {});

// The same for the pixels of `region` alone: they come out as in the whole
// decode, and the rest of `image` is left as it was (some columns and rows
// beside the region may be written). The file is read up to the last row of
// the region, columns outside it are not converted, and the rows above it
// only pass through the entropy decoder, or, in a baseline file with
// restart markers, are not decoded at all but for those from the last
// restart that may start a stretch (jpeg_restart_plan.h). What fails does not depend on the
// region, but for what lies after its last row in a file of one scan
// (markers the whole decode would read after the image data).
void decodeJpegRegionInto(std::span<const std::uint8_t> data, const JpegOptions &options, const PixelRect &region,
                          QImage &image, JpegDecodeWork *work = nullptr, const FileBytes *file = nullptr,
                          const JpegDecodeSplit &split = {});

// The same for several regions at once (the regions of a source's jobs): the
// columns of their bounding box, and of its rows those that some region
// covers (longer stretches that none covers pass through the entropy
// decoder alone).
void decodeJpegRegionsInto(std::span<const std::uint8_t> data, const JpegOptions &options,
                           std::span<const PixelRect> regions, QImage &image, JpegDecodeWork *work = nullptr,
                           const FileBytes *file = nullptr, const JpegDecodeSplit &split = {});
