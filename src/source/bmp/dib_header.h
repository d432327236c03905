#pragma once

#include <QRgb>

#include <array>
#include <cstdint>
#include <span>

// A colour table of up to 256 entries. Entries the file does not give are
// black, so any pixel index reads a defined colour.
using DibPalette = std::array<QRgb, 256>;

// The messages a device-independent bitmap fails with; each container (BMP
// file, icon entry) names its own.
struct DibMessages {
    const char *truncated; // the data ends inside a header, the colour table or the pixels
    const char *invalid;   // a header the decoder does not take
};

// Information-header sizes: the OS/2 1.x core header, the OS/2 2.x header
// (any length from 16 to 64 bytes, fields beyond it read as 0), the Windows
// headers (40, 52 and 56 with masks, V4, V5).
inline constexpr std::uint32_t kDibCoreHeaderBytes = 12;
inline constexpr std::uint32_t kDibOs2MinHeaderBytes = 16;
inline constexpr std::uint32_t kDibOs2MaxHeaderBytes = 64;
inline constexpr std::uint32_t kDibInfoHeaderBytes = 40;
inline constexpr std::uint32_t kDibV2HeaderBytes = 52;
inline constexpr std::uint32_t kDibV3HeaderBytes = 56;
inline constexpr std::uint32_t kDibV4HeaderBytes = 108;
inline constexpr std::uint32_t kDibV5HeaderBytes = 124;

enum class DibCompression { None, Rle8, Rle4, BitFields };

// Channel masks of a 16- or 32-bit pixel. Alpha is 0 when the file gives none.
struct DibMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

struct DibHeader {
    std::uint32_t headerBytes = 0;
    int width = 0;  // above 0
    int height = 0; // rows, above 0
    bool topDown = false;
    int bitCount = 0; // 1, 4, 8, 16, 24 or 32
    DibCompression compression = DibCompression::None;
    DibMasks masks;                   // at 16 and 32 bits: the file's bit fields or the 555 / 888 defaults
    std::uint32_t maskBytes = 0;      // masks stored right after a 40-byte header
    std::uint32_t paletteEntries = 0; // colour-table entries used (at most 2^bitCount, 0 above 8 bits)
    std::uint64_t storedColours = 0;  // colour-table entries the header says are stored
    std::uint32_t paletteEntryBytes = 4; // 3 after the core header

    std::uint64_t tableOffset() const { return std::uint64_t(headerBytes) + maskBytes; }
    // Where the pixels start when they follow the colour table directly.
    std::uint64_t packedPixelsOffset() const { return tableOffset() + storedColours * paletteEntryBytes; }
    // One stored row of uncompressed pixels: whole 32-bit words.
    std::uint64_t rowBytes() const { return (std::uint64_t(width) * std::uint64_t(bitCount) + 31) / 32 * 4; }
    // RLE8 or RLE4: rows of runs, converted whole rather than by region.
    bool runLengthEncoded() const { return compression == DibCompression::Rle8 || compression == DibCompression::Rle4; }
};

// Reads and checks the information header at the start of `dib` and the bit
// masks that follow a 40-byte one. Fails with `messages.truncated` when
// `dib` ends first and with `messages.invalid` for a header it does not take:
// an unknown size, planes other than 1, a bit count other than 1, 4, 8, 16,
// 24 or 32, a compression that does not fit the bit count (RLE8 needs 8 bits,
// RLE4 4 bits, bit fields 16 or 32 bits; JPEG and PNG are refused), a
// compressed picture stored top-down, a width not above 0, a height of 0 or
// of the most negative 32-bit value, masks that are 0, not contiguous,
// overlapping or wider than the pixel.
// The picture's size is not checked against the pixel limit here: an icon's
// height counts its mask too.
DibHeader readDibHeader(std::span<const std::uint8_t> dib, const DibMessages &messages);
