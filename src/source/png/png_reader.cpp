#include "source/png/png_reader.h"

#include "source/png/png_decode.h"

std::unique_ptr<Picture> readPngPicture(const ReaderInput &input)
{
    return std::make_unique<BitmapPicture>(Bitmap(decodePng(input.bytes)), PictureKind::Png);
}

std::optional<PictureProbe> probePngPicture(std::span<const std::uint8_t> header)
{
    const std::optional<QSize> size = pngHeaderSize(header);
    if (!size)
        return std::nullopt;
    return PictureProbe{PictureKind::Png, size->width(), size->height()};
}
