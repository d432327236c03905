#include "source/jpeg/jpeg_restart_decode.h"

#include "core/failure.h"
#include "core/worker_pool.h"
#include "source/jpeg/jpeg_entry_bands.h"
#include "source/jpeg/jpeg_restart_index.h"
#include "source/jpeg/jpeg_work.h"

#include <algorithm>
#include <numeric>

namespace jpegdecode {

namespace {

// The most rows a frame header can give.
constexpr int kMaxFrameRows = 0xFFFF;

// Opens `s` over the headers, with the frame height of `frameRows`, the
// markers of empty restart intervals `empty` and the stretch starting at
// `from`; false when the library does not read that frame from them.
bool openStretch(Session &s, std::span<const std::uint8_t> data, const FileBytes *file,
                 const RestartStretches &stretches, std::size_t from, int frameRows,
                 const std::vector<std::uint8_t> &empty)
{
    const std::uint8_t *bytes = data.data();
    s.source.own[0] = std::uint8_t(frameRows >> 8);
    s.source.own[1] = std::uint8_t(frameRows & 0xFF);
    const WindowSource::Piece pieces[] = {
        {bytes, bytes + stretches.heightAt, false},
        {s.source.own, s.source.own + 2, false},
        {bytes + stretches.heightAt + 2, bytes + stretches.scanStart, false},
        {empty.data(), empty.data() + empty.size(), false},
        {bytes + from, bytes + data.size(), true},
    };
    s.source.reset(pieces, int(std::size(pieces)), file);
    openSession(s);
    return s.cinfo.image_height == JDIMENSION(frameRows);
}

// Opens a band at the stretch of its point: the shift of its rows, or none
// for the first stretch or a frame the library does not read so.
std::optional<int> enterStretch(Session &s, std::span<const std::uint8_t> data, const FileBytes *file, int height,
                                const JpegRestartLayout &layout, const RestartStretches &stretches,
                                const JpegRestartBand &band, std::vector<std::uint8_t> &empty)
{
    const int offset = band.point * layout.pointStep * layout.iMcuRows; // the first row of its stretch
    // The stretch follows the empty restart intervals that number its
    // markers as from the start of the scan: whole iMCU rows, fewer than
    // 8 x restartsPerPoint (at most 8 x 16384 markers, 256 KiB).
    const std::int64_t restarts = std::int64_t(band.point) * layout.restartsPerPoint;
    const std::int64_t cycle = std::lcm(layout.restartsPerPoint, std::int64_t(8));
    const std::int64_t emptyIntervals = restarts % cycle;
    const int emptyRows = int(emptyIntervals * layout.restartInterval / layout.mcusPerIMcuRow) * layout.iMcuRows;
    const int frameRows = height - offset + emptyRows;
    if (offset == 0 || frameRows > kMaxFrameRows)
        return std::nullopt;
    empty.resize(std::size_t(2 * emptyIntervals));
    for (std::size_t i = 0; i < empty.size(); i += 2) {
        empty[i] = 0xFF;
        empty[i + 1] = std::uint8_t(JPEG_RST0 + (i / 2) % 8);
    }
    if (!openStretch(s, data, file, stretches, stretches.points[std::size_t(band.point)], frameRows, empty))
        return std::nullopt;
    return offset - emptyRows;
}

} // namespace

std::optional<JpegRestartLayout> restartLayout(const jpeg_decompress_struct &c, OutputMode mode)
{
    if (c.restart_interval == 0 || c.arith_code || !decodesInBands(c, mode) || c.comps_in_scan < 1)
        return std::nullopt;
    // The MCUs of an iMCU row: those of a row of the interleaved frame, or
    // the blocks of a lone component's rows of it.
    const jpeg_component_info &first = *c.cur_comp_info[0];
    const std::int64_t mcus =
        c.comps_in_scan == 1
            ? std::int64_t(first.width_in_blocks) * first.v_samp_factor
            : (std::int64_t(c.image_width) + c.max_h_samp_factor * DCTSIZE - 1) / (c.max_h_samp_factor * DCTSIZE);
    // A stretch starts where a restart interval starts an iMCU row.
    const std::int64_t interval = c.restart_interval;
    const std::int64_t common = std::gcd(mcus, interval);
    const std::int64_t step = interval / common; // iMCU rows
    if (mcus <= 0 || step * c.max_v_samp_factor * DCTSIZE >= c.output_height)
        return std::nullopt;
    JpegRestartLayout layout;
    layout.width = int(c.output_width);
    layout.height = int(c.output_height);
    layout.iMcuRows = c.max_v_samp_factor * DCTSIZE;
    // The fancy upsampling of a component of fewer rows reads the row above.
    layout.contextRows = c.max_v_samp_factor > 1 ? 1 : 0;
    layout.pointStep = int(step);
    layout.restartsPerPoint = mcus / common;
    layout.restartInterval = interval;
    layout.mcusPerIMcuRow = mcus;
    return layout;
}

std::optional<RestartStretches> findStretches(const Session &s, std::span<const std::uint8_t> data,
                                              const JpegRestartLayout &layout,
                                              const std::vector<JpegRestartBand> &bands)
{
    const std::uint8_t *from = s.scanFrom;
    if (bands.empty() || !from || from < data.data() || from > data.data() + data.size())
        return std::nullopt;
    RestartStretches found;
    found.scanStart = std::size_t(from - data.data());
    const std::optional<std::size_t> heightAt = frameHeightOffset(data, found.scanStart);
    if (!heightAt)
        return std::nullopt;
    found.heightAt = *heightAt;
    const int lastPoint = std::max_element(bands.begin(), bands.end(), [](const auto &a, const auto &b) {
                              return a.point < b.point;
                          })->point;
    std::optional<std::vector<std::size_t>> points =
        indexRestartPoints(data, found.scanStart, layout.restartsPerPoint, lastPoint);
    if (!points)
        return std::nullopt;
    found.points = std::move(*points);
    return found;
}

void decodeRestartBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                        const DecodeTarget &target, int height, std::size_t rowSamples,
                        const JpegRestartLayout &layout, const RestartStretches &stretches,
                        const std::vector<JpegRestartBand> &bands, const DecodeSpan &span, std::int64_t frameBlocks,
                        WorkerPool &pool, JpegDecodeWork *work)
{
    const BandEntry entry = [&](Session &s, const JpegRestartBand &band, std::vector<std::uint8_t> &scratch) {
        return enterStretch(s, data, file, height, layout, stretches, band, scratch);
    };
    decodeEntryBands(data, file, options, target, height, rowSamples, bands, span, frameBlocks, pool, work, entry,
                     BandEntryKind::Restarts);
}

} // namespace jpegdecode
