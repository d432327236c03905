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
#include "source/jpeg/jpeg_session.h"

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

// With `into`, libjpeg writes into its rows; otherwise into a new image.
QImage decode(std::span<const std::uint8_t> data, const JpegOptions &options, QImage *into, JpegDecodeWork *work,
              const FileBytes *file, const JpegDecodeSplit &split)
{
    Session s;
    std::optional<JpegDecodeWork> banded; // what a decode in bands did
    // Reported however the decode ends.
    struct Report {
        const Progress &progress;
        const std::optional<JpegDecodeWork> &banded;
        JpegDecodeWork *work;
        ~Report()
        {
            if (work)
                *work = banded ? *banded : JpegDecodeWork{progress.scanBlocks, 1, 1};
        }
    } report{s.progress, banded, work};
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
    const std::vector<int> starts = bandStarts(s, mode, data.size(), pool, split);
    bool decoded = true;
    std::exception_ptr bandFailure;
    if (starts.size() > 1) {
        // Each band opens its own decompressor; this one has done its part.
        banded.emplace();
        try {
            decodeBands(data, file, options, target, height, rowSamples, starts,
                        jpegEntropyShare(bandShape(s.cinfo, data.size())), pool, &*banded);
        } catch (const Failure &) {
            bandFailure = std::current_exception();
        }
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
