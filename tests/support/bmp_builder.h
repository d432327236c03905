#pragma once

#include <QByteArray>
#include <QRgb>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Builders of Windows bitmap and icon bytes for tests: every field can be
// set to any value, valid or not, so one builder gives both good files and
// the malformed ones.
namespace testsupport {

// biCompression values.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitFields = 3;
inline constexpr std::uint32_t kBiJpeg = 4;
inline constexpr std::uint32_t kBiPng = 5;
inline constexpr std::uint32_t kBiAlphaBitFields = 6;

// A device-independent bitmap: information header, masks, colour table, pixels.
struct DibLayout {
    // 12 (core), 16..64 (OS/2 2.x, fields cut at that length), 40, 52, 56, 108, 124.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1; // negative: rows stored top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = kBiRgb;
    std::optional<std::uint32_t> imageSize; // default: the pixel bytes' size
    std::uint32_t coloursUsed = 0;
    // Red, green, blue, alpha. Written into a header of 52 bytes or more
    // (alpha from 56), or after a 40-byte header when `masksAfterHeader` is
    // set (3 or 4 of them).
    std::array<std::uint32_t, 4> masks{};
    int masksAfterHeader = 0;
    std::vector<QRgb> palette; // written blue, green, red (and 0 unless the core header)
    QByteArray pixels;         // exactly as stored
};

QByteArray dibBytes(const DibLayout &layout);

// A bitmap file: "BM", file size, reserved, pixel offset (default: right
// after the colour table), then the DIB.
QByteArray bmpFile(const DibLayout &layout, std::optional<std::uint32_t> pixelOffset = std::nullopt);

// Rows as given, each padded with zeros to a multiple of 4 bytes.
QByteArray padRows(const std::vector<QByteArray> &rows);

// 24-bit rows (blue, green, red) of `colours`, row-major from the top, stored
// bottom-up (or top-down) and padded.
QByteArray bgrRows(const std::vector<QRgb> &colours, int width, bool topDown = false);

// One icon directory entry.
struct IconEntryLayout {
    std::uint8_t width = 16; // 0 means 256
    std::uint8_t height = 16;
    std::uint16_t bitCount = 32;
    QByteArray data; // a DIB (height doubled, AND mask after the pixels) or a PNG file
    std::optional<std::uint32_t> offset; // default: the entries' data one after another
    std::optional<std::uint32_t> size;   // default: the data's size
};

// An icon file: reserved, type, count, entries, then every entry's data.
QByteArray iconFile(const std::vector<IconEntryLayout> &entries, std::uint16_t type = 1, std::uint16_t reserved = 0);

// An AND mask of `width` columns: one string of '0'/'1' a row from the top,
// stored bottom-up in rows of whole 32-bit words; '1' is transparent.
QByteArray andMaskRows(const std::vector<const char *> &rows, int width);

} // namespace testsupport
