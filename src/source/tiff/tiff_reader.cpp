#include "source/tiff/tiff_reader.h"

#include "source/jpeg/exif_orientation.h"
#include "source/tiff/tiff_decode.h"

std::unique_ptr<Picture> readTiffPicture(const ReaderInput &input)
{
    return std::make_unique<BitmapPicture>(Bitmap(decodeTiff(input.bytes)), PictureKind::Tiff);
}

std::optional<PictureProbe> probeTiffPicture(std::span<const std::uint8_t> header)
{
    const std::optional<TiffHeader> page = tiffHeader(header);
    if (!page)
        return std::nullopt;
    PictureProbe probe{PictureKind::Tiff, page->size.width(), page->size.height()};
    // Turning the page upright makes its picture anew beside the decoded one.
    if (page->orientation != kUprightOrientation)
        probe.decodeBytes = std::uint64_t(probe.width) * std::uint64_t(probe.height) * sizeof(QRgb);
    return probe;
}
