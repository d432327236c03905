#include "source/jpeg/jpeg_entry_bands.h"

#include "core/failure.h"
#include "core/worker_pool.h"
#include "source/jpeg/jpeg_work.h"

#include <atomic>

namespace jpegdecode {

namespace {

// What the band decoders share.
struct EntryDecode {
    std::span<const std::uint8_t> data;
    const FileBytes *file;
    const JpegOptions &options;
    DecodeTarget target;
    int height;
    const std::vector<JpegRestartBand> &bands;
    const DecodeSpan &span;
    const BandEntry &entry;
    std::vector<std::vector<JSAMPLE>> rows;    // one row buffer for each band
    std::vector<std::optional<Failure>> failed; // each band's failure
    std::atomic<std::int64_t> bytesRead{0};
    std::atomic<int> decoders{0};

    void run(std::size_t k)
    {
        const JpegRestartBand &band = bands[k];
        std::vector<std::uint8_t> scratch;
        std::optional<Session> s;
        s.emplace();
        const std::optional<int> entered = entry(*s, band, scratch);
        const qsizetype shift = entered.value_or(0);
        if (!entered) {
            s.emplace(); // whatever the entry left: from the start of the scan
            openSession(*s, data, file);
        }
        decoders.fetch_add(1, std::memory_order_relaxed);
        configureOutput(s->cinfo, options);
        DecodeTarget own = target;
        own.rowShift = shift;
        own.row = rows[k].data();
        const bool ok =
            calcOutputDimensions(*s) && decodeRowRange(*s, own, band.first, band.end, height, span.crop, span.gaps);
        bytesRead.fetch_add(s->scanBytesRead(), std::memory_order_relaxed);
        if (!ok)
            failed[k] = s->failure();
    }
};

} // namespace

void decodeEntryBands(std::span<const std::uint8_t> data, const FileBytes *file, const JpegOptions &options,
                      const DecodeTarget &target, int height, std::size_t rowSamples,
                      const std::vector<JpegRestartBand> &bands, const DecodeSpan &span, std::int64_t frameBlocks,
                      WorkerPool &pool, JpegDecodeWork *work, const BandEntry &entry, BandEntryKind kind)
{
    EntryDecode d{data, file, options, target, height, bands, span, entry, {}, {}, {}, {}};
    d.rows.resize(bands.size());
    if (rowSamples > 0)
        for (std::vector<JSAMPLE> &row : d.rows)
            row.resize(rowSamples);
    d.failed.resize(bands.size());
    // Reported however the decode ends.
    struct Report {
        const EntryDecode &d;
        std::int64_t frameBlocks;
        BandEntryKind kind;
        JpegDecodeWork *work;
        ~Report()
        {
            if (!work)
                return;
            *work = {frameBlocks, int(d.bands.size()), d.decoders.load(), kind == BandEntryKind::Restarts,
                     d.bytesRead.load()};
            work->atPoints = kind == BandEntryKind::Points;
        }
    } report{d, frameBlocks, kind, work};
    pool.parallelFor(bands.size(), [&d](std::size_t k) {
        try {
            d.run(k);
        } catch (const Failure &failure) {
            d.failed[k] = failure;
        }
    });
    for (const std::optional<Failure> &failure : d.failed)
        if (failure)
            throw *failure;
}

} // namespace jpegdecode
