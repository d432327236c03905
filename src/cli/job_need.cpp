#include "cli/job_need.h"

#include "cli/drawn_source_bytes.h"
#include "cli/extraction.h"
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

namespace {

// What a perspective plan on the picture `header` describes starts from: a
// picture of unknown size plans as 0 x 0, which leaves the proportions to a
// given focal length or the sides. A JPEG's header gives its stored sides;
// the points refer to the picture as it stands.
PictureFacts headerFacts(const std::optional<PictureSize> &picture, std::span<const std::uint8_t> header,
                         bool autoOrient)
{
    PictureSize p = picture.value_or(PictureSize{});
    const int orientation = autoOrient ? exifOrientation(header) : kUprightOrientation;
    if (swapsSides(orientation))
        std::swap(p.width, p.height);
    PictureFacts facts;
    facts.width = int(std::min<std::int64_t>(p.width, INT_MAX));
    facts.height = int(std::min<std::int64_t>(p.height, INT_MAX));
    facts.fileFocal = exifFocal(header, facts.width, facts.height, orientation);
    return facts;
}

} // namespace

TextureSize textureSize(const ExtractRequest &request, const std::optional<PictureSize> &picture,
                        std::span<const std::uint8_t> header)
{
    if (request.perspective) {
        try {
            const PerspectivePlan plan =
                planTexture(cornersFromPresses(request.mode, request.presses), extractOptionsOf(request, 0),
                            headerFacts(picture, header, request.autoOrient));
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

namespace {

// What a source's need is read from: the file's size and its first bytes
// (the whole file where the prefix holds no size its kind's header gives).
struct SourceHead {
    bool opened = false;
    std::uint64_t fileBytes = 0;
    std::vector<std::uint8_t> header;
    std::optional<PictureSize> size;
    std::uint64_t decodeBytes = 0; // what the reader's decoding holds beside the pixels (PictureProbe)
};

SourceHead readSourceHead(const QString &source)
{
    SourceHead head;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return head;
    head.opened = true;
    head.fileBytes = std::uint64_t(std::max<qint64>(file.size(), 0));
    head.header.resize(std::size_t(std::min<qint64>(file.size(), kHeaderPrefixBytes)));
    const qint64 got = file.read(reinterpret_cast<char *>(head.header.data()), qint64(head.header.size()));
    head.header.resize(std::size_t(std::max<qint64>(got, 0)));
    std::optional<PictureProbe> probe = probeHeader(source, head.header);
    if (!probe && headerGivesPictureSize(source) && qint64(head.header.size()) == kHeaderPrefixBytes) {
        file.seek(0);
        const QByteArray whole = file.readAll();
        const auto bytes = reinterpret_cast<const std::uint8_t *>(whole.constData());
        head.header.assign(bytes, bytes + whole.size());
        probe = probeHeader(source, head.header);
    }
    if (probe) {
        head.size = PictureSize{probe->width, probe->height};
        head.decodeBytes = probe->decodeBytes;
    }
    return head;
}

// The source's part for jobs sampling `regions` (empty: the whole picture).
std::uint64_t sourceBytes(const QString &source, const SourceHead &head, bool autoOrient,
                          const std::optional<std::span<const PixelRect>> &regions)
{
    if (!head.opened)
        return 0;
    // A header the reader refuses (bitmap, JPEG, PNG, TIFF, WebP) fails the
    // load before any pixel is made.
    const std::uint64_t picture =
        head.size ? drawnSourceBytes(source, head.header, int(std::min<std::int64_t>(head.size->width, INT_MAX)),
                                     int(std::min<std::int64_t>(head.size->height, INT_MAX)), autoOrient, regions) +
                        head.decodeBytes
        : headerGivesPictureSize(source) ? 0
                                         : kUnknownPictureBytes;
    return picture + 2 * head.fileBytes;
}

} // namespace

JobMemoryParts jobMemoryParts(const ExtractRequest &request)
{
    const SourceHead head = readSourceHead(request.source);
    const std::uint64_t texture = textureBytes(request, head.size, head.header);
    if (!head.opened)
        return {0, texture};
    // Alone, a job whose region is unbounded draws the whole picture.
    const std::optional<PixelRect> region = requestSampledRect(request, headerFacts(head.size, head.header, request.autoOrient));
    const std::optional<std::span<const PixelRect>> regions =
        region ? std::optional(std::span<const PixelRect>(&*region, 1)) : std::nullopt;
    return {sourceBytes(request.source, head, request.autoOrient, regions), texture};
}

std::uint64_t sharedSourceNeed(std::span<const Job> jobs)
{
    if (jobs.empty())
        return 0;
    const ExtractRequest &first = jobs.front().request;
    const SourceHead head = readSourceHead(first.source);
    const PictureFacts facts = headerFacts(head.size, head.header, first.autoOrient);
    std::vector<PixelRect> regions;
    for (const Job &job : jobs)
        if (const std::optional<PixelRect> rect = requestSampledRect(job.request, facts); rect && !rect->isEmpty())
            regions.push_back(*rect);
    return sourceBytes(first.source, head, first.autoOrient, std::span<const PixelRect>(regions));
}

std::uint64_t jobMemoryNeed(const ExtractRequest &request)
{
    const JobMemoryParts parts = jobMemoryParts(request);
    return parts.source + parts.texture;
}
