#include "cli/drawn_source_bytes.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/image_buffer.h"
#include "source/bmp/dib_header.h"
#include "source/jpeg/exif_orientation.h"
#include "core/worker_pool.h"
#include "source/jpeg/jpeg_bands.h"
#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_restart_plan.h"
#include "source/jpeg/jpeg_scan_header.h"
#include "source/jpeg/jpeg_session.h"
#include "source/picture_format.h"
#include "source/picture_loader.h"

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace {

constexpr std::uint64_t kBytesPerPixel = 4;
// A BMP file header comes before its information header.
constexpr std::size_t kBmpFileHeaderBytes = 14;

// The regions clipped to the picture, the empty ones left out.
std::vector<PixelRect> clippedParts(std::span<const PixelRect> regions, const PixelRect &whole)
{
    std::vector<PixelRect> parts;
    for (const PixelRect &r : regions)
        if (const PixelRect part = r.clippedTo(whole); !part.isEmpty())
            parts.push_back(part);
    return parts;
}

PixelRect boundsOf(std::span<const PixelRect> parts)
{
    PixelRect bounds;
    for (const PixelRect &p : parts)
        bounds = bounds.unitedWith(p);
    return bounds;
}

// What a JPEG region decode writes: the bounding box's columns (widened) in
// the rows of each stretch that regions cover, short gaps included.
std::vector<PixelRect> jpegWrittenRects(std::vector<PixelRect> parts, const PixelRect &whole)
{
    const PixelRect bounds = boundsOf(parts);
    const int left = std::max(whole.left, bounds.left - kJpegCropMargin);
    const int right = std::min(whole.right, bounds.right + kJpegCropMargin);
    std::sort(parts.begin(), parts.end(), [](const PixelRect &a, const PixelRect &b) { return a.top < b.top; });
    std::vector<PixelRect> written;
    for (const PixelRect &p : parts) {
        if (!written.empty() && p.top - written.back().bottom < kJpegDecodedGap)
            written.back().bottom = std::max(written.back().bottom, p.bottom);
        else
            written.push_back({left, p.top, right, p.bottom});
    }
    return written;
}

struct JpegHead {
    bool upright = true;
    std::uint64_t coefficientBytes = 0; // kept for the whole frame by a file of several scans
    std::uint64_t decoders = kMaxJpegBands; // band decoders at most
    std::uint64_t scanBytes = 0; // the entropy scan's logs, for bands from its points
};

// What the header says of the decode of so many `regions` (clipped, not
// empty); nothing when the decoder refuses it.
std::optional<JpegHead> jpegHead(std::span<const std::uint8_t> header, bool autoOrient, std::size_t regions)
{
    JpegHead head;
    head.upright = !autoOrient || exifOrientation(header) == kUprightOrientation;
    jpegdecode::Session s;
    try {
        jpegdecode::openSession(s, header, nullptr);
    } catch (const Failure &) {
        return std::nullopt;
    }
    // The library raises its errors by longjmp, here to this frame.
    if (setjmp(s.errors.jump))
        return std::nullopt;
    if (!jpeg_has_multiple_scans(&s.cinfo)) {
        const int threads = WorkerPool::shared().threadCount();
        if (s.cinfo.restart_interval != 0) { // split at its markers
            head.decoders = std::uint64_t(std::max(kMaxJpegBands, kMaxRestartBands));
        } else if (const std::optional<JpegScanHeader> scan = readScanHeader(header)) {
            // Or at the points its entropy scan finds: as many bands as the
            // threads and kMinRowsPerBand rows allow and one more after each
            // gap between regions, as many at once as the threads; and the
            // scan's logs.
            const int most = mostPlannedRestartBands(int(s.cinfo.image_width), int(s.cinfo.image_height), threads);
            const std::uint64_t bands = std::uint64_t(std::max(most, 1)) + regions;
            head.decoders = std::max(std::uint64_t(kMaxJpegBands), std::min(std::uint64_t(threads), bands));
            head.scanBytes = speculativeScanBytes(*scan, threads);
        }
        return head;
    }
    const auto roundUp = [](std::uint64_t v, std::uint64_t step) { return (v + step - 1) / step * step; };
    for (int i = 0; i < s.cinfo.num_components; ++i) {
        const jpeg_component_info &c = s.cinfo.comp_info[i];
        head.coefficientBytes += roundUp(c.width_in_blocks, std::uint64_t(c.h_samp_factor)) *
                                 roundUp(c.height_in_blocks, std::uint64_t(c.v_samp_factor)) * sizeof(JBLOCK);
    }
    return head;
}

// Whether a BMP's pixels are converted region by region: any but RLE ones.
bool bmpDrawsRegions(std::span<const std::uint8_t> header)
{
    if (header.size() <= kBmpFileHeaderBytes)
        return false;
    try {
        const DibHeader dib = readDibHeader(header.subspan(kBmpFileHeaderBytes), {"", ""});
        return !dib.runLengthEncoded();
    } catch (const Failure &) {
        return false;
    }
}

} // namespace

std::uint64_t drawnSourceBytes(const QString &source, std::span<const std::uint8_t> header, int width, int height,
                               bool autoOrient, const std::optional<std::span<const PixelRect>> &regions)
{
    const PixelRect whole = wholePicture(width, height);
    const std::uint64_t wholeBytes = std::uint64_t(std::min<std::int64_t>(whole.area(), kMaxBitmapPixels)) * kBytesPerPixel;
    const PictureFormat *format = pictureFormatFor(pictureExtension(source), PictureFormats::Extract);
    if (!format || whole.isEmpty())
        return wholeBytes;
    const std::vector<PixelRect> parts = regions ? clippedParts(*regions, whole) : std::vector<PixelRect>{whole};
    const PixelRect bounds = boundsOf(parts);
    const auto writtenBytes = [&](std::span<const PixelRect> written) {
        return std::min(wholeBytes, std::uint64_t(regionsImageBytes(width, written, bounds)));
    };
    switch (format->kind) {
    case PictureKind::Jpeg: {
        const std::optional<JpegHead> head = jpegHead(header, autoOrient, parts.size());
        if (!head)
            return wholeBytes;
        const std::uint64_t decoder = head->coefficientBytes + head->scanBytes
                                      + head->decoders * kJpegDecoderBytesPerColumn * std::uint64_t(width);
        if (!head->upright)
            return 2 * wholeBytes + decoder; // decoded whole, then turned into a copy
        return (parts.empty() ? 0 : writtenBytes(jpegWrittenRects(parts, whole))) + decoder;
    }
    case PictureKind::Bitmap:
        if (!bmpDrawsRegions(header))
            return wholeBytes;
        return writtenBytes(parts);
    default:
        return wholeBytes;
    }
}
