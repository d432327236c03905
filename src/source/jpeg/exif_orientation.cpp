#include "source/jpeg/exif_orientation.h"

#include "source/jpeg/exif_data.h"

#include <QTransform>

int exifOrientation(std::span<const std::uint8_t> file)
{
    const ExifDataPtr data = readExifData(file);
    if (!data)
        return kUprightOrientation;
    ExifContent *first = data->ifd[EXIF_IFD_0];
    const ExifEntry *entry = first ? exif_content_get_entry(first, EXIF_TAG_ORIENTATION) : nullptr;
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data || entry->size < 2)
        return kUprightOrientation;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : kUprightOrientation;
}

QImage uprightImage(const QImage &stored, int orientation)
{
    // Quarter turns of QImage::transformed() move whole pixels.
    const auto turned = [&](qreal degrees) { return stored.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return turned(90).mirrored(true, false);
    case 6:
        return turned(90);
    case 7:
        return turned(90).mirrored(false, true);
    case 8:
        return turned(270);
    default:
        return stored;
    }
}
