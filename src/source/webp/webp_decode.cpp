#include "source/webp/webp_decode.h"

#include "core/failure.h"
#include "source/raster_image.h"

#include <QtEndian>

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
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

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// An animation's first frame, composed on its canvas.
QImage firstFrame(std::span<const std::uint8_t> data)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw Failure(kWebpNotValid);
    options.color_mode = kQImageMode;
    options.use_threads = 0;
    const WebPData webp{data.data(), data.size()};
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        throw Failure(QStringLiteral("%1 (its animation cannot be read)").arg(kWebpNotValid));
    QImage image = newRasterImage(info.canvas_width, info.canvas_height, true);
    std::uint8_t *frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp))
        throw Failure(QStringLiteral("%1 (its first frame cannot be decoded)").arg(kWebpNotValid));
    const std::size_t rowBytes = std::size_t(info.canvas_width) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), frame + std::size_t(y) * rowBytes, rowBytes);
    return image;
}

} // namespace

QImage decodeWebp(std::span<const std::uint8_t> data)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw Failure(kWebpNotValid);
    if (const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &config.input); status != VP8_STATUS_OK)
        failWith(status);
    QImage image;
    if (config.input.has_animation)
        image = firstFrame(data);
    else {
        image = newRasterImage(config.input.width, config.input.height, config.input.has_alpha);
        config.output.colorspace = kQImageMode; // opaque pictures get alpha 255, as RGB32 holds it
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.bits();
        config.output.u.RGBA.stride = int(image.bytesPerLine());
        config.output.u.RGBA.size = std::size_t(image.sizeInBytes());
        const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            failWith(status);
    }
    flattenOntoWhite(image);
    return image;
}

std::optional<QSize> webpHeaderSize(std::span<const std::uint8_t> header)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(header.data(), header.size(), &features) != VP8_STATUS_OK)
        return std::nullopt;
    return QSize(features.width, features.height);
}
