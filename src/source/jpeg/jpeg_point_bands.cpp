#include "source/jpeg/jpeg_point_bands.h"

#include "core/worker_pool.h"
#include "source/jpeg/jpeg_entry_bands.h"
#include "source/jpeg/jpeg_point_band.h"

#include <algorithm>

namespace jpegdecode {

namespace {

// The rows of `c` as a file with a restart marker at every iMCU row has them.
JpegRestartLayout pointLayout(const jpeg_decompress_struct &c, const JpegScanHeader &h)
{
    JpegRestartLayout layout;
    layout.width = int(c.output_width);
    layout.height = int(c.output_height);
    layout.iMcuRows = 8 * h.maxV;
    // The fancy upsampling of a component of fewer rows reads the row
    // above, and the row above a point's is the made one.
    layout.contextRows = h.maxV > 1 ? 1 : 0;
    layout.pointStep = 1;
    layout.restartsPerPoint = 1;
    layout.restartInterval = h.mcusPerIMcuRow;
    layout.mcusPerIMcuRow = h.mcusPerIMcuRow;
    return layout;
}

} // namespace

std::optional<PointBands> planPointBands(const Session &s, OutputMode mode, std::span<const std::uint8_t> data,
                                         int top, const DecodeSpan &span, WorkerPool &pool, JpegRestartSplit how)
{
    const jpeg_decompress_struct &c = s.cinfo;
    if (how == JpegRestartSplit::Never || c.restart_interval != 0 || c.arith_code || span.end <= top
        || !decodesInBands(c, mode))
        return std::nullopt;
    std::optional<JpegScanHeader> header = readScanHeader(data);
    if (!header || header->restartInterval != 0 || header->width != int(c.image_width)
        || header->height != int(c.image_height) || header->mcusPerIMcuRow < 1)
        return std::nullopt;
    PointBands plan;
    plan.bands = planRestartBands(pointLayout(c, *header), top, span.end, span.gaps, pool.threadCount(), how);
    if (plan.bands.empty() || (plan.bands.size() == 1 && plan.bands.front().point == 0))
        return std::nullopt;
    std::vector<int> rows;
    for (const JpegRestartBand &band : plan.bands)
        if (band.point > 0 && (rows.empty() || rows.back() != band.point))
            rows.push_back(band.point);
    std::optional<JpegEntropyScan> scan = scanForPoints(*header, data, rows, pool);
    if (!scan)
        return std::nullopt;
    plan.header = *header;
    plan.scan = std::move(*scan);
    return plan;
}

void decodePointBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                      const DecodeTarget &target, int height, std::size_t rowSamples, const PointBands &plan,
                      const DecodeSpan &span, std::int64_t frameBlocks, WorkerPool &pool, JpegDecodeWork *work)
{
    const BandEntry entry = [&](Session &s, const JpegRestartBand &band,
                                std::vector<std::uint8_t> &made) -> std::optional<int> {
        const auto &points = plan.scan.points;
        const auto at = std::lower_bound(points.begin(), points.end(), band.point,
                                         [](const JpegEntropyPoint &p, int row) { return p.row < row; });
        if (band.point == 0 || at == points.end() || at->row != band.point)
            return std::nullopt;
        return openAtPoint(s, data, plan.header, *at, made, file);
    };
    decodeEntryBands(data, file, options, target, height, rowSamples, plan.bands, span, frameBlocks, pool, work,
                     entry, BandEntryKind::Points);
}

} // namespace jpegdecode
