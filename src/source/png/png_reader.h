#pragma once

#include "source/file_bytes.h"
#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// A PNG file decoded into a bitmap picture of its kind, drawn onto white.
std::unique_ptr<Picture> readPngPicture(const ReaderInput &input);

// The size the header gives; nothing when it is not there or refused.
std::optional<PictureProbe> probePngPicture(std::span<const std::uint8_t> header);
