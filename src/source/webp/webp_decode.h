#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <span>

// A WebP file decoded with libwebp: lossy or lossless, with or without
// alpha (drawn onto white); of an animation, the first frame on its canvas.
// The result is Format_RGB32. libwebp decodes into the picture's own
// pixels, whose size (at most 16383 x 16383) the header gives. Fails with
// "WebP image is not valid", "WebP image is not valid (reason)" or "WebP
// image is cut short".
QImage decodeWebp(std::span<const std::uint8_t> data);

// The canvas's width and height from the file's first chunks.
std::optional<QSize> webpHeaderSize(std::span<const std::uint8_t> header);
