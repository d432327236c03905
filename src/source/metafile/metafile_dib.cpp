#include "source/metafile/metafile_dib.h"

#include "core/failure.h"
#include "core/message_text.h"
#include "source/bmp/dib_decoder.h"

#include <limits>
#include <vector>

namespace {

const DibMessages kMessages{kStreamReadError, kBitmapNotValid};

// Decodes `dib` (header first, pixels at `pixelsOffset`) with the checked
// DIB code of the BMP reader.
MetafileDib decode(std::span<const std::uint8_t> dib, std::uint64_t pixelsOffset, bool keepAlpha,
                   std::int64_t &budget)
{
    const DibHeader header = readDibHeader(dib, kMessages);
    const std::int64_t pixels = std::int64_t(header.width) * header.height;
    // QImage counts a row's bits in an int: a wider DIB cannot be drawn.
    if (pixels > budget || std::int64_t(header.width) * 32 > std::numeric_limits<int>::max() - 31)
        return {};
    budget -= pixels;
    QImage image = decodeDib(dib, header, pixelsOffset, DibDecodeOptions{kMessages, keepAlpha});
    return {std::move(image), !header.topDown};
}

} // namespace

MetafileDib decodeMetafileDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                              std::int64_t &budget, bool keepAlpha)
{
    try {
        // The usual layout: the pixels follow the BITMAPINFO within the record.
        if (!info.empty() && !bits.empty() && bits.data() >= info.data() + info.size()) {
            const auto gap = std::uint64_t(bits.data() - info.data());
            return decode(std::span(info.data(), std::size_t(gap + bits.size())), gap, keepAlpha, budget);
        }
        std::vector<std::uint8_t> joined(info.begin(), info.end());
        joined.insert(joined.end(), bits.begin(), bits.end());
        return decode(joined, info.size(), keepAlpha, budget);
    } catch (const Failure &) {
        // A bad embedded bitmap spoils only its own record.
        return {};
    }
}

MetafileDib decodePackedMetafileDib(std::span<const std::uint8_t> dib, std::int64_t &budget)
{
    try {
        const DibHeader header = readDibHeader(dib, kMessages);
        return decode(dib, header.packedPixelsOffset(), false, budget);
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
