#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <span>

// A WebP file decoded with libwebp: lossy or lossless, with or without
// alpha (drawn onto white); of an animation, the first frame on its canvas.
// The result is Format_RGB32. libwebp decodes into the picture's own
// pixels, whose size (at most 16383 x 16383 for a still picture; an
// animation's canvas within the pixel limits) the header gives, and holds
// what webpFrameDecodeBytes counts beside them. Fails with "WebP image is
// not valid", "WebP image is not valid (reason)", "WebP image is cut
// short" or the pixel limits' messages.
QImage decodeWebp(std::span<const std::uint8_t> data);

// WebPBitstreamFeatures::format.
inline constexpr int kWebpLossy = 1;
inline constexpr int kWebpLossless = 2;
// What libwebp holds beside the picture while it decodes a frame: a
// lossless one whole as ARGB before it is converted; a lossy one only rows,
// but for its alpha plane (a byte a pixel), which the lossless decoder may
// decode through a whole-plane ARGB buffer of its own.
inline constexpr std::uint64_t kLosslessDecodeBytesPerPixel = 4;
inline constexpr std::uint64_t kLossyAlphaDecodeBytesPerPixel = 5;

// Those bytes for a frame of `width` x `height` in `format` (kWebpLossy,
// kWebpLossless, or any other value for a frame of unknown kind, counted
// as a lossy one with alpha).
std::uint64_t webpFrameDecodeBytes(int width, int height, int format, bool alpha);

// What a file's first chunks say: the canvas's width and height, and the
// decode bytes of the first frame (of an animation, as far as the bytes
// reach it; else of a frame as large as the canvas).
struct WebpHeader {
    QSize size;
    std::uint64_t decodeBytes = 0;
};
std::optional<WebpHeader> webpHeader(std::span<const std::uint8_t> header);
