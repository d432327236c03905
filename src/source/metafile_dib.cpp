#include "source/metafile_dib.h"

#include "app/core/bitmap.h"
#include "app/core/failure.h"
#include "source/dib_header.h"

#include <QByteArray>

#include <cstring>
#include <vector>

namespace {

const DibMessages kMessages{"Stream read error", "Bitmap image is not valid"};

// Decodes `dib` (header first, pixels at `pixelsOffset`). Interim: Qt's BMP
// reader on a file header put in front, until the shared DIB decoder lands.
MetafileDib decode(std::span<const std::uint8_t> dib, std::uint64_t pixelsOffset, bool keepAlpha)
{
    const DibHeader header = readDibHeader(dib, kMessages);
    if (std::int64_t(header.width) * header.height > kMaxBitmapPixels)
        return {};
    if (pixelsOffset < header.tableOffset() || pixelsOffset > dib.size())
        return {};
    QByteArray file(14, '\0');
    const auto fileBytes = std::uint32_t(14 + dib.size());
    const auto offBits = std::uint32_t(14 + pixelsOffset);
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(file.data() + 2, &fileBytes, 4);
    std::memcpy(file.data() + 10, &offBits, 4);
    file.append(reinterpret_cast<const char *>(dib.data()), qsizetype(dib.size()));
    QImage image = QImage::fromData(file, "BMP");
    if (image.isNull())
        return {};
    return {image.convertToFormat(keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32), !header.topDown};
}

} // namespace

MetafileDib decodeMetafileDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                              bool keepAlpha)
{
    try {
        // The usual layout: the pixels follow the BITMAPINFO within the record.
        if (!info.empty() && !bits.empty() && bits.data() >= info.data() + info.size()) {
            const auto gap = std::uint64_t(bits.data() - info.data());
            return decode(std::span(info.data(), std::size_t(gap + bits.size())), gap, keepAlpha);
        }
        std::vector<std::uint8_t> joined(info.begin(), info.end());
        joined.insert(joined.end(), bits.begin(), bits.end());
        return decode(joined, info.size(), keepAlpha);
    } catch (const Failure &) {
        // A bad embedded bitmap spoils only its own record.
        return {};
    }
}

MetafileDib decodePackedMetafileDib(std::span<const std::uint8_t> dib)
{
    try {
        const DibHeader header = readDibHeader(dib, kMessages);
        return decode(dib, header.packedPixelsOffset(), false);
    } catch (const Failure &) {
        return {};
    }
}

QRectF dibBitsSourceRect(const MetafileDib &dib, double x, double y, double width, double height)
{
    if (!dib.bottomUp)
        return QRectF(x, y, width, height);
    return QRectF(x, dib.image.height() - y - height, width, height);
}
