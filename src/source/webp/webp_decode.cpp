#include "source/webp/webp_decode.h"

#include "core/failure.h"
#include "source/raster_image.h"

#include <QtEndian>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

namespace {

constexpr char kWebpNotValid[] = "WebP image is not valid";
constexpr char kWebpCutShort[] = "WebP image is cut short";

// QImage's 32-bit pixels as bytes in memory.
constexpr WEBP_CSP_MODE kQImageMode = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_BGRA : MODE_ARGB;

[[noreturn]] void failWith(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        throw Failure(kWebpCutShort);
    case VP8_STATUS_OUT_OF_MEMORY:
        throw Failure("Out of memory for decoding a WebP image");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        throw Failure(QStringLiteral("%1 (a feature the decoder does not support)").arg(kWebpNotValid));
    default:
        throw Failure(kWebpNotValid);
    }
}

struct DemuxDeleter {
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
using DemuxPtr = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

// An animation's frame as its demuxer found it; released with it.
struct FrameIterator {
    WebPIterator iterator{};
    FrameIterator() = default;
    FrameIterator(const FrameIterator &) = delete;
    FrameIterator &operator=(const FrameIterator &) = delete;
    ~FrameIterator() { WebPDemuxReleaseIterator(&iterator); }
};

// Decodes a still picture's bytes, or an animation frame's, into `rgba`,
// rows `stride` bytes apart, at the size its bitstream gives; libwebp
// refuses a size that `bytes` of room cannot hold.
VP8StatusCode decodeInto(const std::uint8_t *data, std::size_t size, std::uint8_t *rgba, int stride,
                         std::size_t bytes)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return VP8_STATUS_INVALID_PARAM;
    config.output.colorspace = kQImageMode; // opaque pictures get alpha 255, as RGB32 holds it
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba;
    config.output.u.RGBA.stride = stride;
    config.output.u.RGBA.size = bytes;
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    return status;
}

// An animation's first frame on its transparent canvas, as WebPAnimDecoder
// gives it (no frame before it to blend with or dispose), but decoded
// straight into the picture's pixels: that decoder keeps two canvases of
// its own, which a tiny file claiming a large canvas would have filled.
QImage firstFrame(std::span<const std::uint8_t> data)
{
    const WebPData webp{data.data(), data.size()};
    const DemuxPtr demux(WebPDemux(&webp));
    if (!demux)
        throw Failure(QStringLiteral("%1 (its animation cannot be read)").arg(kWebpNotValid));
    const std::uint32_t canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    const QString undecodable = QStringLiteral("%1 (its first frame cannot be decoded)").arg(kWebpNotValid);
    FrameIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame.iterator))
        throw Failure(undecodable);
    const WebPIterator &f = frame.iterator;
    if (f.x_offset < 0 || f.y_offset < 0 || f.width <= 0 || f.height <= 0 ||
        std::uint64_t(f.x_offset) + std::uint64_t(f.width) > canvasWidth ||
        std::uint64_t(f.y_offset) + std::uint64_t(f.height) > canvasHeight)
        throw Failure(undecodable);
    QImage image = newRasterImage(canvasWidth, canvasHeight, true);
    image.fill(Qt::transparent);
    const std::size_t stride = std::size_t(image.bytesPerLine());
    std::uint8_t *at = image.bits() + std::size_t(f.y_offset) * stride + std::size_t(f.x_offset) * 4;
    const std::size_t room = (std::size_t(f.height) - 1) * stride + std::size_t(f.width) * 4;
    if (decodeInto(f.fragment.bytes, f.fragment.size, at, int(stride), room) != VP8_STATUS_OK)
        throw Failure(undecodable);
    return image;
}

} // namespace

QImage decodeWebp(std::span<const std::uint8_t> data)
{
    WebPBitstreamFeatures features;
    if (const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features); status != VP8_STATUS_OK)
        failWith(status);
    QImage image;
    if (features.has_animation)
        image = firstFrame(data);
    else {
        image = newRasterImage(features.width, features.height, features.has_alpha);
        if (const VP8StatusCode status = decodeInto(data.data(), data.size(), image.bits(), int(image.bytesPerLine()),
                                                    std::size_t(image.sizeInBytes()));
            status != VP8_STATUS_OK)
            failWith(status);
    }
    flattenOntoWhite(image);
    return image;
}

std::uint64_t webpFrameDecodeBytes(int width, int height, int format, bool alpha)
{
    const std::uint64_t pixels = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0));
    if (format == kWebpLossless)
        return pixels * kLosslessDecodeBytesPerPixel;
    if (format == kWebpLossy && !alpha)
        return 0;
    return pixels * kLossyAlphaDecodeBytesPerPixel; // or a frame of unknown kind
}

std::optional<WebpHeader> webpHeader(std::span<const std::uint8_t> header)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(header.data(), header.size(), &features) != VP8_STATUS_OK)
        return std::nullopt;
    const QSize canvas(features.width, features.height);
    if (!features.has_animation)
        return WebpHeader{canvas, webpFrameDecodeBytes(features.width, features.height, features.format,
                                                       features.has_alpha != 0)};
    // The first frame, where the header holds its start; else one of
    // unknown kind as large as the canvas.
    WebpHeader result{canvas, webpFrameDecodeBytes(features.width, features.height, 0, true)};
    const WebPData webp{header.data(), header.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    const DemuxPtr demux(WebPDemuxPartial(&webp, &state));
    FrameIterator frame;
    if (demux && state >= WEBP_DEMUX_PARSED_HEADER && WebPDemuxGetFrame(demux.get(), 1, &frame.iterator)) {
        const WebPIterator &f = frame.iterator;
        WebPBitstreamFeatures first;
        if (WebPGetFeatures(f.fragment.bytes, f.fragment.size, &first) == VP8_STATUS_OK)
            result.decodeBytes = webpFrameDecodeBytes(f.width, f.height, first.format, f.has_alpha != 0);
    }
    return result;
}
