#pragma once

#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <span>

// One reader per picture kind. Each takes the whole file's bytes, checks
// every size and offset against them, and raises a Failure with the
// user-facing message when the data cannot be read.
using PictureReader = std::unique_ptr<Picture> (*)(std::span<const std::uint8_t> data);

std::unique_ptr<Picture> readBmpPicture(std::span<const std::uint8_t> data);
std::unique_ptr<Picture> readJpegPicture(std::span<const std::uint8_t> data);
std::unique_ptr<Picture> readIconPicture(std::span<const std::uint8_t> data);
std::unique_ptr<Picture> readWmfPicture(std::span<const std::uint8_t> data);
std::unique_ptr<Picture> readEmfPicture(std::span<const std::uint8_t> data);
