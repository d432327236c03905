#include "source/jpeg/exif_data.h"

#include <algorithm>

ExifDataPtr readExifData(std::span<const std::uint8_t> file)
{
    ExifDataPtr data(exif_data_new());
    if (!data || file.empty())
        return data;
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), file.data(), unsigned(std::min<std::size_t>(file.size(), 0xffffffffu)));
    return data;
}

std::optional<double> exifWhole(ExifData *data, ExifTag tag)
{
    const ExifEntry *e = exif_data_get_entry(data, tag);
    if (!e || e->components < 1 || !e->data)
        return std::nullopt;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    if (e->format == EXIF_FORMAT_SHORT && e->size >= 2)
        return double(exif_get_short(e->data, order));
    if (e->format == EXIF_FORMAT_LONG && e->size >= 4)
        return double(exif_get_long(e->data, order));
    return std::nullopt;
}

std::optional<double> exifRational(ExifData *data, ExifTag tag)
{
    const ExifEntry *e = exif_data_get_entry(data, tag);
    if (!e || e->components < 1 || !e->data || e->format != EXIF_FORMAT_RATIONAL || e->size < 8)
        return std::nullopt;
    const ExifRational r = exif_get_rational(e->data, exif_data_get_byte_order(data));
    if (r.denominator == 0)
        return std::nullopt;
    return double(r.numerator) / double(r.denominator);
}
