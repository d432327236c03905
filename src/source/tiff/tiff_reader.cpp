#include "source/tiff/tiff_reader.h"

#include "source/tiff/tiff_decode.h"

std::unique_ptr<Picture> readTiffPicture(const ReaderInput &input)
{
    return std::make_unique<BitmapPicture>(Bitmap(decodeTiff(input.bytes)), PictureKind::Tiff);
}

std::optional<PictureProbe> probeTiffPicture(std::span<const std::uint8_t> header)
{
    const std::optional<QSize> size = tiffHeaderSize(header);
    if (!size)
        return std::nullopt;
    return PictureProbe{PictureKind::Tiff, size->width(), size->height()};
}
