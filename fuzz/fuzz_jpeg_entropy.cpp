// Reads any bytes as a baseline JPEG file's headers and scans its
// entropy-coded data, alone and in chunks (which must come to the same
// points), then, when the picture is small, decodes a band from a middle
// point, and the whole picture in bands from every point, which must give
// the pixels and the failure of one band. Run it with
// -dict=fuzz/fuzz_jpeg.dict (the JPEG markers).
#include "core/failure.h"
#include "core/worker_pool.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_options.h"
#include "source/jpeg/jpeg_point_band.h"
#include "source/jpeg/jpeg_scan_header.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace {

// Pictures this small get a band decoded from a point.
constexpr std::int64_t kMaxBandPixels = 1 << 20;
// Chunks as small as this, so that short inputs have several.
constexpr std::size_t kFuzzChunkBytes = 64;

// Decodes `bytes` into `image` as `split` says; the failure's message, or
// none.
QString decoded(std::span<const std::uint8_t> bytes, QImage &image, const JpegDecodeSplit &split)
{
    image.fill(0xff123456u);
    try {
        decodeJpegInto(bytes, kSourceJpegOptions, image, nullptr, nullptr, split);
    } catch (const Failure &failure) {
        return failure.message();
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<JpegScanHeader> h = readScanHeader(bytes);
    if (!h)
        return 0;
    std::vector<int> rows(std::size_t(h->iMcuRows));
    std::iota(rows.begin(), rows.end(), 0);
    const std::optional<JpegEntropyScan> serial = scanEntropy(*h, bytes, rows);
    static WorkerPool pool(2);
    if (!h->restartInterval) {
        const std::optional<JpegEntropyScan> chunked = scanEntropySpeculative(*h, bytes, rows, pool, 4, kFuzzChunkBytes);
        if (serial.has_value() != chunked.has_value() || (serial && !(*serial == *chunked)))
            std::abort(); // the chunks' walks must come to the serial walk's points
    }
    if (std::int64_t(h->width) * h->height > kMaxBandPixels)
        return 0;
    QImage one(h->width, h->height, QImage::Format_RGB32);
    QImage banded(h->width, h->height, QImage::Format_RGB32);
    static WorkerPool single(1);
    JpegDecodeSplit every{&pool, {}};
    every.scanned = JpegRestartSplit::EveryPoint;
    if (!one.isNull() && !banded.isNull()
        && (decoded(bytes, one, {&single, {0}}) != decoded(bytes, banded, every) || one != banded))
        std::abort(); // bands from the points must decode as one band
    const int p = h->iMcuRows / 2;
    if (!serial || p < 1)
        return 0;
    QImage image(h->width, h->height, QImage::Format_RGB32);
    const jpegdecode::DecodeTarget target{image.bits(), image.bytesPerLine(), jpegdecode::OutputMode::Rgb32, nullptr};
    const int first = (p + 1) * 8 * h->maxV;
    try {
        if (first < h->height)
            jpegdecode::decodeFromPoint(bytes, *h, serial->points[std::size_t(p)], kSourceJpegOptions, target, first,
                                        h->height);
    } catch (const Failure &) {
    }
    return 0;
}
