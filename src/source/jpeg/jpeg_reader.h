#pragma once

#include "source/file_bytes.h"
#include "source/picture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// A JPEG file's header read into a picture that decodes when first drawn.
std::unique_ptr<Picture> readJpegPicture(const ReaderInput &input);

// The frame size from the header (up to the first scan); nothing when the
// decoder refuses it or it is cut short.
std::optional<PictureProbe> probeJpegPicture(std::span<const std::uint8_t> header);
