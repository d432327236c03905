#include "source/jpeg/jpeg_band_decode.h"

#include "core/worker_pool.h"
#include "source/jpeg/jpeg_options.h"
#include "source/jpeg/jpeg_work.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace jpegdecode {

namespace {

bool factorAllowed(int factor, std::initializer_list<int> allowed)
{
    return std::find(allowed.begin(), allowed.end(), factor) != allowed.end();
}

std::int64_t frameBlocks(const jpeg_decompress_struct &c)
{
    std::int64_t blocks = 0;
    for (int i = 0; i < c.num_components; ++i)
        blocks += std::int64_t(c.comp_info[i].width_in_blocks) * c.comp_info[i].height_in_blocks;
    return blocks;
}

struct Band {
    int first = 0;
    int end = 0;
    std::atomic<bool> taken{false};
    std::atomic<int> reached{-1}; // the next row its decompressor gives; -1 before its rows begin
};

// What the band decoders share.
struct BandedDecode {
    std::span<const std::uint8_t> data;
    const FileBytes *file;
    const JpegOptions &options;
    DecodeTarget target;
    int height;
    DecodeSpan span;
    const JpegRowCost &cost;
    std::unique_ptr<Band[]> bands;
    std::size_t bandCount;
    std::vector<std::vector<JSAMPLE>> rows; // one row buffer for each runner
    std::atomic<std::int64_t> scanBlocks{0};
    std::atomic<int> decoders{0};
    std::atomic<std::int64_t> bytesRead{0};

    // A decompressor for band k first passes over every row above it; when
    // the decompressor working down towards it would reach it sooner (the
    // rows that one passes over, above a region or between regions, cost it
    // no more than that pass), the band is left to that one.
    bool worthStarting(std::size_t k) const
    {
        std::size_t above = k;
        while (above > 0 && !bands[above - 1].taken.load(std::memory_order_relaxed))
            --above;
        // A decompressor still passing over the rows above its band has all
        // of its band to decode before it gets here.
        const int from = above > 0 ? std::max(0, bands[above - 1].reached.load(std::memory_order_relaxed)) : 0;
        const int first = bands[k].first;
        return cost.between(from, first) > cost.share * first;
    }

    void count(const Session &s)
    {
        std::int64_t seen = scanBlocks.load(std::memory_order_relaxed);
        while (s.progress.scanBlocks > seen && !scanBlocks.compare_exchange_weak(seen, s.progress.scanBlocks))
            ;
    }

    // Runner `index` starts band `index` when it is still free and worth it,
    // then goes on into each following band that nobody has taken.
    void run(std::size_t index)
    {
        std::size_t k = index;
        if (k > 0 && !worthStarting(k))
            return;
        if (bands[k].taken.exchange(true))
            return;
        decoders.fetch_add(1, std::memory_order_relaxed);
        Session s;
        openSession(s, data, file); // the same bytes, so the same header as the first read
        configureOutput(s.cinfo, options);
        DecodeTarget own = target;
        own.row = rows[index].data();
        std::optional<ColumnCrop> crop = span.crop;
        bool ok = calcOutputDimensions(s) && startRows(s, JDIMENSION(bands[k].first), crop ? &*crop : nullptr);
        if (crop)
            own.bits += qsizetype(crop->x) * 4;
        while (ok) {
            Band &band = bands[k];
            band.reached.store(band.first, std::memory_order_relaxed);
            ok = readRows(s, own, JDIMENSION(band.end), &band.reached, &span.gaps);
            if (!ok)
                break;
            if (band.end == span.end) {
                if (span.end == height)
                    ok = finishRows(s);
                else
                    abortRows(s);
                break;
            }
            if (bands[k + 1].taken.exchange(true))
                break;
            ++k;
        }
        count(s);
        bytesRead.fetch_add(s.scanBytesRead(), std::memory_order_relaxed);
        if (!ok)
            throw s.failure();
    }
};

} // namespace

bool decodesInBands(const jpeg_decompress_struct &c, OutputMode mode)
{
    if (mode == OutputMode::Palette || c.quantize_colors || c.progressive_mode || c.buffered_image
        || c.comps_in_scan != c.num_components || !c.do_fancy_upsampling || c.CCIR601_sampling
        || c.min_DCT_scaled_size != DCTSIZE || c.output_width != c.image_width || c.output_height != c.image_height)
        return false;
    for (int i = 0; i < c.num_components; ++i)
        if (!factorAllowed(c.comp_info[i].v_samp_factor, {1, 2}) || !factorAllowed(c.comp_info[i].h_samp_factor, {1, 2, 4}))
            return false;
    return frameBlocks(c) <= kMaxJpegScanBlocks;
}

JpegBandShape bandShape(const jpeg_decompress_struct &c, std::size_t dataBytes)
{
    return {int(c.output_width), int(c.output_height), frameBlocks(c) * DCTSIZE2, std::int64_t(dataBytes)};
}

void decodeBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                 const DecodeTarget &target, int height, std::size_t rowSamples, const std::vector<int> &starts,
                 const DecodeSpan &span, const JpegRowCost &cost, WorkerPool &pool, JpegDecodeWork *work)
{
    BandedDecode d{data, file, options, target, height, span, cost, std::make_unique<Band[]>(starts.size()),
                   starts.size(), {}, {}, {}, {}};
    for (std::size_t k = 0; k < starts.size(); ++k) {
        d.bands[k].first = starts[k];
        d.bands[k].end = k + 1 < starts.size() ? starts[k + 1] : span.end;
    }
    d.rows.resize(starts.size());
    if (rowSamples > 0)
        for (std::vector<JSAMPLE> &row : d.rows)
            row.resize(rowSamples);
    // Reported however the decode ends.
    struct Report {
        const BandedDecode &d;
        JpegDecodeWork *work;
        ~Report()
        {
            if (work) {
                work->scanBlocks = d.scanBlocks.load();
                work->bands = int(d.bandCount);
                work->decoders = d.decoders.load();
                work->scanBytesRead = d.bytesRead.load();
            }
        }
    } report{d, work};
    pool.parallelFor(starts.size(), [&d](std::size_t i) { d.run(i); });
}

} // namespace jpegdecode
