#include "cli/job_need.h"

#include "core/failure.h"
#include "extract/png_writer.h"
#include "source/bmp/dib_header.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/picture_loader.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint64_t kBytesPerPixel = 4;
constexpr std::uint64_t kBmpFileHeaderBytes = 14;
// Enough for the frame header of nearly every JPEG; one whose metadata
// before the frame is longer is read whole.
constexpr qint64 kHeaderPrefixBytes = qint64(1) << 18;

std::optional<std::uint64_t> bmpPixels(std::span<const std::uint8_t> header)
{
    if (header.size() <= kBmpFileHeaderBytes)
        return std::nullopt;
    try {
        const DibHeader dib = readDibHeader(header.subspan(kBmpFileHeaderBytes), DibMessages{"", ""});
        return std::uint64_t(dib.width) * std::uint64_t(dib.height);
    } catch (const Failure &) {
        return std::nullopt;
    }
}

std::optional<std::uint64_t> jpegPixels(std::span<const std::uint8_t> header)
{
    try {
        const JpegFrameSize frame = readJpegFrameSize(header);
        return std::uint64_t(frame.width) * std::uint64_t(frame.height);
    } catch (const Failure &) {
        return std::nullopt;
    }
}

bool isKind(const QString &extension, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *name) {
        return extension.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    });
}

} // namespace

bool headerGivesPictureSize(const QString &source)
{
    return isKind(pictureExtension(source), {"bmp", "jpg", "jpeg"});
}

std::optional<std::uint64_t> sourcePixelsFromHeader(const QString &source, std::span<const std::uint8_t> header)
{
    const QString extension = pictureExtension(source);
    if (isKind(extension, {"bmp"}))
        return bmpPixels(header);
    if (isKind(extension, {"jpg", "jpeg"}))
        return jpegPixels(header);
    return std::nullopt;
}

TextureSize textureSize(const ExtractRequest &request)
{
    const Quad corners = cornersFromPresses(request.mode, request.presses);
    const std::int64_t width = std::int64_t(corners[1].X) - corners[0].X;
    const std::int64_t height = std::int64_t(corners[3].Y) - corners[0].Y;
    if (width <= 0 || height <= 0 || width * height > kMaxBitmapPixels)
        return {};
    return {width, height};
}

std::uint64_t texturePixels(const ExtractRequest &request)
{
    const TextureSize size = textureSize(request);
    return std::uint64_t(size.width * size.height);
}

std::uint64_t jobMemoryNeed(const ExtractRequest &request)
{
    const TextureSize size = textureSize(request);
    std::uint64_t texture = std::uint64_t(size.width * size.height) * kBytesPerPixel;
    if (request.format == OutputFormat::Png && size.width > 0)
        texture += pngBufferBound(size.width, size.height); // compressed whole before the save
    QFile file(request.source);
    if (!file.open(QIODevice::ReadOnly))
        return texture;
    const std::uint64_t fileBytes = std::uint64_t(std::max<qint64>(file.size(), 0));

    std::vector<std::uint8_t> header(std::size_t(std::min<qint64>(file.size(), kHeaderPrefixBytes)));
    const qint64 got = file.read(reinterpret_cast<char *>(header.data()), qint64(header.size()));
    header.resize(std::size_t(std::max<qint64>(got, 0)));
    std::optional<std::uint64_t> pixels = sourcePixelsFromHeader(request.source, header);
    if (!pixels && headerGivesPictureSize(request.source) && qint64(header.size()) == kHeaderPrefixBytes) {
        file.seek(0);
        const QByteArray whole = file.readAll();
        pixels = sourcePixelsFromHeader(request.source,
                                        std::span(reinterpret_cast<const std::uint8_t *>(whole.constData()), whole.size()));
    }
    // A bitmap or JPEG header the reader refuses fails the load before any
    // pixel is made.
    const std::uint64_t source = pixels ? std::min<std::uint64_t>(*pixels, kMaxBitmapPixels) * kBytesPerPixel
                                 : headerGivesPictureSize(request.source) ? 0
                                                                          : kUnknownPictureBytes;
    return source + texture + 2 * fileBytes;
}
