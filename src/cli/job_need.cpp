#include "cli/job_need.h"

#include "core/failure.h"
#include "core/capture_mode.h"
#include "extract/exif_focal.h"
#include "extract/perspective_plan.h"
#include "extract/png_writer.h"
#include "source/jpeg/exif_orientation.h"
#include "source/picture_format.h"
#include "source/picture_loader.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t kBytesPerPixel = 4;
// Enough for the frame header of nearly every JPEG; one whose metadata
// before the frame is longer is read whole.
constexpr qint64 kHeaderPrefixBytes = qint64(1) << 18;

} // namespace

bool headerGivesPictureSize(const QString &source)
{
    const PictureFormat *format = pictureFormatFor(pictureExtension(source), PictureFormats::Extract);
    return format && format->probe;
}

namespace {

std::optional<PictureProbe> probeHeader(const QString &source, std::span<const std::uint8_t> header)
{
    const PictureFormat *format = pictureFormatFor(pictureExtension(source), PictureFormats::Extract);
    if (!format || !format->probe)
        return std::nullopt;
    return format->probe(header);
}

} // namespace

std::optional<PictureSize> pictureSizeFromHeader(const QString &source, std::span<const std::uint8_t> header)
{
    const std::optional<PictureProbe> probe = probeHeader(source, header);
    if (!probe)
        return std::nullopt;
    return PictureSize{std::int64_t(probe->width), std::int64_t(probe->height)};
}

std::optional<std::uint64_t> sourcePixelsFromHeader(const QString &source, std::span<const std::uint8_t> header)
{
    const std::optional<PictureSize> size = pictureSizeFromHeader(source, header);
    if (!size)
        return std::nullopt;
    return std::uint64_t(size->width) * std::uint64_t(size->height);
}

TextureSize textureSize(const ExtractRequest &request, const std::optional<PictureSize> &picture,
                        std::span<const std::uint8_t> header)
{
    if (request.perspective) {
        // The plan's size; a picture of unknown size plans as 0 x 0, which
        // leaves the proportions to a given focal length or the sides.
        // A JPEG's header gives its stored sides; the points refer to the
        // picture as it stands.
        PictureSize p = picture.value_or(PictureSize{});
        const int orientation = request.autoOrient ? exifOrientation(header) : kUprightOrientation;
        if (swapsSides(orientation))
            std::swap(p.width, p.height);
        try {
            const int w = int(std::min<std::int64_t>(p.width, INT_MAX)), h = int(std::min<std::int64_t>(p.height, INT_MAX));
            const PerspectivePlan plan =
                planPerspective(cornersFromPresses(request.mode, std::span<const QuadPointF>(request.exactPresses)), w,
                                h, *request.perspective, exifFocal(header, w, h, orientation));
            return {plan.width, plan.height};
        } catch (const Failure &) {
            return {};
        }
    }
    const Quad corners = cornersFromPresses(request.mode, request.presses);
    const std::int64_t width = std::int64_t(corners[1].X) - corners[0].X;
    const std::int64_t height = std::int64_t(corners[3].Y) - corners[0].Y;
    if (width <= 0 || height <= 0 || width * height > kMaxBitmapPixels)
        return {};
    return {width, height};
}

std::uint64_t texturePixels(const ExtractRequest &request)
{
    const TextureSize size = textureSize(request, std::nullopt, {});
    return std::uint64_t(size.width * size.height);
}

namespace {

std::uint64_t textureBytes(const ExtractRequest &request, const std::optional<PictureSize> &picture,
                           std::span<const std::uint8_t> header)
{
    const TextureSize size = textureSize(request, picture, header);
    std::uint64_t texture = std::uint64_t(size.width * size.height) * kBytesPerPixel;
    if (request.format == OutputFormat::Png && size.width > 0)
        texture += pngBufferBound(size.width, size.height); // compressed whole before the save
    return texture;
}

} // namespace

JobMemoryParts jobMemoryParts(const ExtractRequest &request)
{
    QFile file(request.source);
    if (!file.open(QIODevice::ReadOnly))
        return {0, textureBytes(request, std::nullopt, {})};
    const std::uint64_t fileBytes = std::uint64_t(std::max<qint64>(file.size(), 0));

    std::vector<std::uint8_t> header(std::size_t(std::min<qint64>(file.size(), kHeaderPrefixBytes)));
    const qint64 got = file.read(reinterpret_cast<char *>(header.data()), qint64(header.size()));
    header.resize(std::size_t(std::max<qint64>(got, 0)));
    std::optional<PictureProbe> probe = probeHeader(request.source, header);
    if (!probe && headerGivesPictureSize(request.source) && qint64(header.size()) == kHeaderPrefixBytes) {
        file.seek(0);
        const QByteArray whole = file.readAll();
        const auto bytes = reinterpret_cast<const std::uint8_t *>(whole.constData());
        header.assign(bytes, bytes + whole.size());
        probe = probeHeader(request.source, header);
    }
    const std::optional<PictureSize> size =
        probe ? std::optional<PictureSize>(PictureSize{probe->width, probe->height}) : std::nullopt;
    const std::uint64_t texture = textureBytes(request, size, header);
    // A header the reader refuses (bitmap, JPEG, PNG, TIFF, WebP) fails the
    // load before any pixel is made.
    std::uint64_t source = headerGivesPictureSize(request.source) ? 0 : kUnknownPictureBytes;
    if (probe) {
        const std::uint64_t pixels = std::uint64_t(probe->width) * std::uint64_t(probe->height);
        source = std::min<std::uint64_t>(pixels, kMaxBitmapPixels) * kBytesPerPixel + probe->decodeBytes;
    }
    return {source + 2 * fileBytes, texture};
}

std::uint64_t jobMemoryNeed(const ExtractRequest &request)
{
    const JobMemoryParts parts = jobMemoryParts(request);
    return parts.source + parts.texture;
}
