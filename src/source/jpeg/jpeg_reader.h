#pragma once

#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <span>

// A JPEG file's header read into a picture that decodes when first drawn.
std::unique_ptr<Picture> readJpegPicture(std::span<const std::uint8_t> data);
