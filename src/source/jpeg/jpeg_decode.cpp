// The JPEG decode: the header read when a JPEG file is loaded, and the
// pixels when its picture is first drawn, in one band or in several at once.
#include "source/jpeg/jpeg_decode.h"

#include "core/failure.h"
#include "core/image_buffer.h"
#include "core/message_text.h"
#include "core/worker_pool.h"
#include "source/file_bytes.h"
#include "source/jpeg/jpeg_band_decode.h"
#include "source/jpeg/jpeg_bands.h"
#include "source/jpeg/jpeg_point_bands.h"
#include "source/jpeg/jpeg_restart_decode.h"
#include "source/jpeg/jpeg_session.h"

#include <algorithm>
#include <exception>
#include <optional>

using namespace jpegdecode;

JpegFrameSize readJpegFrameSize(std::span<const std::uint8_t> data, const FileBytes *file)
{
    Session s;
    openSession(s, data, file);
    if (file)
        file->release(data);
    return {int(s.cinfo.image_width), int(s.cinfo.image_height)};
}

namespace {

// The bands the rows of `s` decode in: as `split` says, else as planned for
// the pool's threads when the file may be split at all.
std::vector<int> bandStarts(const Session &s, OutputMode mode, std::size_t dataBytes, const WorkerPool &pool,
                            const JpegDecodeSplit &split)
{
    if (!decodesInBands(s.cinfo, mode))
        return {0};
    if (!split.bandStarts.empty())
        return split.bandStarts;
    return planJpegBands(bandShape(s.cinfo, dataBytes), pool.threadCount());
}

// Whether `c` (its output set for `mode`) may be decoded in part: crop and
// skip give the rows and columns of the whole decode at full size, without
// a palette.
bool decodesInPart(const jpeg_decompress_struct &c, OutputMode mode)
{
    return mode != OutputMode::Palette && !c.quantize_colors && c.min_DCT_scaled_size == DCTSIZE
           && c.output_width == c.image_width && c.output_height == c.image_height;
}

// The columns to crop to for `region`: one iMCU column more on each side
// than it needs, so that the upsampling of its own columns sees the same
// neighbours as in a whole decode (the library upsamples a crop's edges
// from the crop alone). None when that is the whole width.
std::optional<ColumnCrop> cropFor(const jpeg_decompress_struct &c, const PixelRect &region)
{
    const int step = c.max_h_samp_factor * c.min_DCT_scaled_size;
    const int left = std::max(0, region.left - step);
    const int right = std::min(int(c.output_width), region.right + step);
    if (left == 0 && right == int(c.output_width))
        return std::nullopt;
    return ColumnCrop{JDIMENSION(left), JDIMENSION(right - left)};
}

// The rows between `parts` (clipped, not empty) that none of them covers,
// within their bounding rows.
RowGaps rowGapsBetween(std::vector<PixelRect> parts)
{
    std::sort(parts.begin(), parts.end(), [](const PixelRect &a, const PixelRect &b) { return a.top < b.top; });
    RowGaps gaps;
    int covered = parts.front().bottom;
    for (const PixelRect &p : parts) {
        if (p.top - covered >= kMinSkippedJpegRows)
            gaps.emplace_back(covered, p.top);
        covered = std::max(covered, p.bottom);
    }
    return gaps;
}

// The first rows of the bands for the rows [top, end): the bands the whole
// picture would have, those that start inside, below one from `top`.
std::vector<int> regionBandStarts(const std::vector<int> &whole, int top, int end)
{
    std::vector<int> starts{top};
    for (const int start : whole)
        if (start > top && start < end)
            starts.push_back(start);
    return starts;
}

// How the decompressors of `c` (`dataBytes` of file) are priced for `span`
// from the row `top` down.
JpegRowCost rowCost(const jpeg_decompress_struct &c, std::size_t dataBytes, const DecodeSpan &span, int top)
{
    const double columns = span.crop ? double(span.crop->width) / double(c.output_width) : 1.0;
    return {jpegEntropyShare(bandShape(c, dataBytes)), top, span.gaps, columns};
}

// Narrows `span` and `starts` (planned for the whole picture, or as `split`
// gives them) to the rows and columns of `regions` when the file of `s` may
// be decoded in part and they are not the whole picture; `bounds` gets what
// they cover. Whether they were narrowed.
bool narrowToRegions(const Session &s, OutputMode mode, std::span<const PixelRect> regions, const JpegDecodeSplit &split,
                     std::size_t dataBytes, const WorkerPool &pool, DecodeSpan &span, std::vector<int> &starts,
                     PixelRect &bounds)
{
    const int width = int(s.cinfo.output_width);
    const int height = int(s.cinfo.output_height);
    const PixelRect whole = wholePicture(width, height);
    std::vector<PixelRect> parts;
    for (const PixelRect &r : regions)
        if (const PixelRect part = r.clippedTo(whole); !part.isEmpty()) {
            parts.push_back(part);
            bounds = bounds.unitedWith(part);
        }
    RowGaps gaps = parts.empty() ? RowGaps{} : rowGapsBetween(parts);
    if ((bounds == whole && gaps.empty()) || !decodesInPart(s.cinfo, mode))
        return false;
    if (bounds.isEmpty()) {
        // Nothing to decode, but what the start of the output pass
        // refuses (all scans of a file of several) is refused all the same.
        span = {0, std::nullopt, {}};
        starts = {0};
        return true;
    }
    span = {bounds.bottom, cropFor(s.cinfo, bounds), std::move(gaps)};
    // Bands as given, or none where the whole picture has none.
    if (!split.bandStarts.empty() || starts.size() < 2)
        starts = regionBandStarts(starts, bounds.top, bounds.bottom);
    else
        starts = planJpegRegionBands(bandShape(s.cinfo, dataBytes), rowCost(s.cinfo, dataBytes, span, bounds.top),
                                     bounds.bottom, pool.threadCount());
    return true;
}

// With `into`, libjpeg writes into its rows; otherwise into a new image.
// With `regions`, only their rows and columns are decoded (`into` required).
QImage decode(std::span<const std::uint8_t> data, const JpegOptions &options, QImage *into, JpegDecodeWork *work,
              const FileBytes *file, const JpegDecodeSplit &split,
              std::optional<std::span<const PixelRect>> regions = std::nullopt)
{
    Session s;
    std::optional<JpegDecodeWork> banded; // what a decode in bands did
    // Reported however the decode ends.
    struct Report {
        const Session &s;
        const std::optional<JpegDecodeWork> &banded;
        JpegDecodeWork *work;
        ~Report()
        {
            if (work)
                *work = banded ? *banded : JpegDecodeWork{s.progress.scanBlocks, 1, 1, false, s.scanBytesRead()};
        }
    } report{s, banded, work};
    openSession(s, data, file);
    const OutputMode mode = configureOutput(s.cinfo, options);
    if (!calcOutputDimensions(s))
        throw s.failure();
    refuseCoefficientsOverLimit(s);
    refuseScansOverLimit(s, data, file);

    const int width = int(s.cinfo.output_width);
    const int height = int(s.cinfo.output_height);
    QImage fresh;
    if (into) {
        if (into->width() != width || into->height() != height || into->format() != QImage::Format_RGB32)
            throw Failure(QStringLiteral("JPEG picture of %1 x %2 pixels does not fit a bitmap of %3 x %4")
                              .arg(width)
                              .arg(height)
                              .arg(into->width())
                              .arg(into->height()));
    } else {
        fresh = newImageBuffer(width, height, QImage::Format_RGB32);
        if (fresh.isNull())
            throw Failure(QStringLiteral("Out of memory for a picture of %1 x %2 pixels").arg(width).arg(height));
    }
    QImage &out = into ? *into : fresh;
    const std::size_t rowSamples = mode == OutputMode::Rgb32 ? 0 : std::size_t(width) * std::size_t(s.cinfo.output_components);
    std::vector<JSAMPLE> row(rowSamples);
    const DecodeTarget target{out.bits(), out.bytesPerLine(), mode, row.data()};

    WorkerPool &pool = split.pool ? *split.pool : WorkerPool::shared();
    std::vector<int> starts = bandStarts(s, mode, data.size(), pool, split);
    DecodeSpan span{height, std::nullopt, {}};
    PixelRect bounds;
    const bool inPart = into && regions && narrowToRegions(s, mode, *regions, split, data.size(), pool, span, starts, bounds);
    // A baseline file with restart markers: bands from stretches of their own.
    std::optional<JpegRestartLayout> layout;
    std::vector<JpegRestartBand> restartBands;
    std::optional<RestartStretches> stretches;
    if (split.bandStarts.empty() && span.end > 0 && (layout = restartLayout(s.cinfo, mode))) {
        restartBands = planRestartBands(*layout, inPart ? bounds.top : 0, span.end, span.gaps, pool.threadCount(),
                                        split.restarts);
        if (restartBands.size() > 1 || (restartBands.size() == 1 && restartBands.front().point > 0))
            stretches = findStretches(s, data, *layout, restartBands);
    }
    // One without them: bands from the points its entropy scan finds.
    std::optional<PointBands> points;
    if (split.bandStarts.empty() && span.end > 0 && !layout)
        points = planPointBands(s, mode, data, inPart ? bounds.top : 0, span, pool, split.scanned);
    bool decoded = true;
    std::exception_ptr bandFailure;
    if (stretches || points) {
        banded.emplace();
        const std::int64_t frameBlocks = bandShape(s.cinfo, data.size()).codedSamples / DCTSIZE2;
        try {
            if (stretches)
                decodeRestartBands(data, file, options, target, height, rowSamples, *layout, *stretches,
                                   restartBands, span, frameBlocks, pool, &*banded);
            else
                decodePointBands(data, file, options, target, height, rowSamples, *points, span, frameBlocks, pool,
                                 &*banded);
        } catch (const Failure &) {
            bandFailure = std::current_exception();
        }
    } else if (starts.size() > 1) {
        // Each band opens its own decompressor; this one has done its part.
        banded.emplace();
        try {
            decodeBands(data, file, options, target, height, rowSamples, starts, span,
                        rowCost(s.cinfo, data.size(), span, starts.front()), pool, &*banded);
        } catch (const Failure &) {
            bandFailure = std::current_exception();
        }
    } else if (inPart) {
        decoded = decodeRowRange(s, target, starts.front(), span.end, height, span.crop, span.gaps);
    } else {
        decoded = decodeRows(s, target);
    }
    if (file) {
        file->release(data);
        // A file that shrank while mapped read as zeros from where it ends.
        if (file->shrank())
            throw Failure(kStreamReadError);
    }
    if (bandFailure)
        std::rethrow_exception(bandFailure);
    if (!decoded)
        throw s.failure();
    return fresh;
}

} // namespace

QImage decodeJpeg(std::span<const std::uint8_t> data, const JpegOptions &options, JpegDecodeWork *work,
                  const FileBytes *file, const JpegDecodeSplit &split)
{
    return decode(data, options, nullptr, work, file, split);
}

void decodeJpegInto(std::span<const std::uint8_t> data, const JpegOptions &options, QImage &image,
                    JpegDecodeWork *work, const FileBytes *file, const JpegDecodeSplit &split)
{
    decode(data, options, &image, work, file, split);
}

void decodeJpegRegionInto(std::span<const std::uint8_t> data, const JpegOptions &options, const PixelRect &region,
                          QImage &image, JpegDecodeWork *work, const FileBytes *file, const JpegDecodeSplit &split)
{
    decode(data, options, &image, work, file, split, std::span<const PixelRect>(&region, 1));
}

void decodeJpegRegionsInto(std::span<const std::uint8_t> data, const JpegOptions &options,
                           std::span<const PixelRect> regions, QImage &image, JpegDecodeWork *work,
                           const FileBytes *file, const JpegDecodeSplit &split)
{
    decode(data, options, &image, work, file, split, regions);
}
