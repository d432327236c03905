#include "source/webp/webp_reader.h"

#include "source/webp/webp_decode.h"

std::unique_ptr<Picture> readWebpPicture(const ReaderInput &input)
{
    return std::make_unique<BitmapPicture>(Bitmap(decodeWebp(input.bytes)), PictureKind::WebP);
}

std::optional<PictureProbe> probeWebpPicture(std::span<const std::uint8_t> header)
{
    const std::optional<WebpHeader> found = webpHeader(header);
    if (!found)
        return std::nullopt;
    return PictureProbe{PictureKind::WebP, found->size.width(), found->size.height(), found->decodeBytes};
}
