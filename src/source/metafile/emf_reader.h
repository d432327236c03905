#pragma once

#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <span>

// An enhanced metafile read into a picture that plays its records when drawn.
std::unique_ptr<Picture> readEmfPicture(std::span<const std::uint8_t> data);
