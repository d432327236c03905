#pragma once

// A JPEG file's EXIF data as libexif reads it, and its entries' values.

#include <libexif/exif-data.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct ExifDataDeleter {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// The EXIF data of `file` (a JPEG file's bytes), the entries as stored:
// libexif, left to follow the EXIF standard, would add missing mandatory
// entries with default values. Empty data when the file holds none; nullptr
// only when libexif could not allocate.
ExifDataPtr readExifData(std::span<const std::uint8_t> file);

// The first component of a SHORT or LONG entry.
std::optional<double> exifWhole(ExifData *data, ExifTag tag);
// The first component of a RATIONAL entry, when its denominator is not 0.
std::optional<double> exifRational(ExifData *data, ExifTag tag);
