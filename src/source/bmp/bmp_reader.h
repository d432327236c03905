#pragma once

#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <span>

// A BMP file (BITMAPFILEHEADER and a DIB) read into a bitmap picture.
std::unique_ptr<Picture> readBmpPicture(std::span<const std::uint8_t> data);
