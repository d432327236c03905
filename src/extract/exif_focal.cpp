#include "extract/exif_focal.h"

#include "source/jpeg/exif_data.h"

namespace {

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

std::optional<CameraFocal> exifFocal(std::span<const std::uint8_t> file, int width, int height, int orientation)
{
    if (file.empty() || width <= 0 || height <= 0)
        return std::nullopt;
    const ExifDataPtr data = readExifData(file);
    if (!data)
        return std::nullopt;

    if (const std::optional<double> mm35 = exifWhole(data.get(), EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM); mm35 && *mm35 > 0)
        return CameraFocal{focalPixelsFrom35mm(*mm35, width, height), AspectSource::Exif};

    const std::optional<double> mm = exifRational(data.get(), EXIF_TAG_FOCAL_LENGTH);
    const std::optional<double> perUnit = exifRational(data.get(), EXIF_TAG_FOCAL_PLANE_X_RESOLUTION);
    if (!mm || !perUnit || !(*mm > 0) || !(*perUnit > 0))
        return std::nullopt;
    const std::optional<double> unit = unitMillimetres(exifWhole(data.get(), EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT).value_or(2));
    if (!unit)
        return std::nullopt;
    double pixels = *mm * *perUnit / *unit;
    // The X resolution and PixelXDimension run along the stored rows.
    const int storedWidth = swapsSides(orientation) ? height : width;
    if (const std::optional<double> recorded = exifWhole(data.get(), EXIF_TAG_PIXEL_X_DIMENSION); recorded && *recorded > 0)
        pixels *= storedWidth / *recorded;
    return CameraFocal{pixels, AspectSource::Exif};
}
