#include "extract/exif_focal.h"

#include <libexif/exif-data.h>

#include <memory>

namespace {

struct ExifDataDeleter {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// The first component of a SHORT or LONG entry.
std::optional<double> whole(ExifData *data, ExifTag tag)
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

// The first component of a RATIONAL entry, when its denominator is not 0.
std::optional<double> rational(ExifData *data, ExifTag tag)
{
    const ExifEntry *e = exif_data_get_entry(data, tag);
    if (!e || e->components < 1 || !e->data || e->format != EXIF_FORMAT_RATIONAL || e->size < 8)
        return std::nullopt;
    const ExifRational r = exif_get_rational(e->data, exif_data_get_byte_order(data));
    if (r.denominator == 0)
        return std::nullopt;
    return double(r.numerator) / double(r.denominator);
}

// FocalPlaneResolutionUnit: 2 inch (the default), 3 centimetre; 4 and 5
// (millimetre, micrometre) occur in files of some cameras.
std::optional<double> unitMillimetres(double unit)
{
    if (unit == 2)
        return 25.4;
    if (unit == 3)
        return 10.0;
    if (unit == 4)
        return 1.0;
    if (unit == 5)
        return 0.001;
    return std::nullopt;
}

} // namespace

std::optional<CameraFocal> exifFocal(std::span<const std::uint8_t> file, int width, int height)
{
    if (file.empty() || width <= 0 || height <= 0)
        return std::nullopt;
    ExifDataPtr data(exif_data_new());
    if (!data)
        return std::nullopt;
    // Read the entries as stored: following the specification would add
    // missing mandatory entries with default values.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), file.data(), unsigned(std::min<std::size_t>(file.size(), 0xffffffffu)));

    if (const std::optional<double> mm35 = whole(data.get(), EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM); mm35 && *mm35 > 0)
        return CameraFocal{focalPixelsFrom35mm(*mm35, width, height), AspectSource::Exif};

    const std::optional<double> mm = rational(data.get(), EXIF_TAG_FOCAL_LENGTH);
    const std::optional<double> perUnit = rational(data.get(), EXIF_TAG_FOCAL_PLANE_X_RESOLUTION);
    if (!mm || !perUnit || !(*mm > 0) || !(*perUnit > 0))
        return std::nullopt;
    const std::optional<double> unit = unitMillimetres(whole(data.get(), EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT).value_or(2));
    if (!unit)
        return std::nullopt;
    double pixels = *mm * *perUnit / *unit;
    if (const std::optional<double> recorded = whole(data.get(), EXIF_TAG_PIXEL_X_DIMENSION); recorded && *recorded > 0)
        pixels *= width / *recorded;
    return CameraFocal{pixels, AspectSource::Exif};
}
