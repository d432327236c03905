#pragma once

#include "source/file_bytes.h"
#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// A BMP file (BITMAPFILEHEADER and a DIB) read into a bitmap picture: its
// headers, colour table and the presence of its rows are checked here, its
// pixels converted when first drawn (DibPicture).
std::unique_ptr<Picture> readBmpPicture(const ReaderInput &input);

// The size the information header after the file header gives; nothing when
// it is refused or cut short.
std::optional<PictureProbe> probeBmpPicture(std::span<const std::uint8_t> header);
