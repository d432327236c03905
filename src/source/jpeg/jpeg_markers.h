#pragma once

// The walk over the markers of a JPEG file's headers, as libjpeg's marker
// reader goes: past garbage and fill bytes to each marker code, the markers
// that stand alone passed over. Hand-written for the readers of the bytes
// (jpeg_restart_index.h, jpeg_scan_header.h): the library tells no offsets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::uint8_t kJpegSoi = 0xD8;

// Whether `data` starts with the start-of-image marker.
bool startsJpegImage(std::span<const std::uint8_t> data);

// The start-of-frame markers: 0xC0 to 0xCF but the Huffman and arithmetic
// table markers and the reserved JPG.
bool isJpegFrameMarker(std::uint8_t code);

struct JpegMarker {
    std::uint8_t code = 0;
    std::size_t at = 0; // just past the code: where a segment's length starts
};

// The next marker from `pos` on that does not stand alone (a stuffed zero,
// TEM or RST0 to RST7), with two bytes after it; none when `data` ends first.
std::optional<JpegMarker> nextJpegMarker(std::span<const std::uint8_t> data, std::size_t pos);

// The length of the segment of `marker` when it lies within `data` (at
// least its own two bytes); none otherwise.
std::optional<std::size_t> jpegSegmentLength(std::span<const std::uint8_t> data, const JpegMarker &marker);
