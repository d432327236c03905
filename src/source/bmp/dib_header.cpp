#include "source/bmp/dib_header.h"

#include "core/failure.h"
#include "source/byte_cursor.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// biCompression values (BITMAPINFOHEADER documentation).
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3; // Huffman 1D in an OS/2 2.x header
constexpr std::uint32_t kBiAlphaBitFields = 6;

constexpr DibMasks kDefaultMasks16{0x7c00, 0x03e0, 0x001f, 0};
constexpr DibMasks kDefaultMasks32{0x00ff0000, 0x0000ff00, 0x000000ff, 0};

bool isOs2Header(std::uint32_t size)
{
    return size == kDibCoreHeaderBytes
           || (size >= kDibOs2MinHeaderBytes && size <= kDibOs2MaxHeaderBytes && size != kDibInfoHeaderBytes
               && size != kDibV2HeaderBytes && size != kDibV3HeaderBytes);
}

bool isKnownHeaderSize(std::uint32_t size)
{
    return isOs2Header(size) || size == kDibInfoHeaderBytes || size == kDibV2HeaderBytes
           || size == kDibV3HeaderBytes || size == kDibV4HeaderBytes || size == kDibV5HeaderBytes;
}

bool isContiguous(std::uint32_t mask)
{
    return mask != 0 && std::has_single_bit((std::uint64_t(mask) >> std::countr_zero(mask)) + 1);
}

bool colourMasksValid(const DibMasks &m, int bitCount)
{
    const std::uint64_t pixelMask = (std::uint64_t(1) << bitCount) - 1;
    for (std::uint32_t mask : {m.red, m.green, m.blue})
        if (!isContiguous(mask) || mask > pixelMask)
            return false;
    return (m.red & m.green) == 0 && (m.red & m.blue) == 0 && (m.green & m.blue) == 0;
}

// Alpha matters only to icons; a mask that cannot be one is dropped, not refused.
std::uint32_t usableAlphaMask(const DibMasks &m, int bitCount)
{
    const std::uint64_t pixelMask = (std::uint64_t(1) << bitCount) - 1;
    if (!isContiguous(m.alpha) || m.alpha > pixelMask || (m.alpha & (m.red | m.green | m.blue)) != 0)
        return 0;
    return m.alpha;
}

bool compressionFits(std::uint32_t compression, int bitCount, bool os2)
{
    switch (compression) {
    case kBiRgb:
        return true;
    case kBiRle8:
        return bitCount == 8;
    case kBiRle4:
        return bitCount == 4;
    case kBiBitFields:
        return !os2 && (bitCount == 16 || bitCount == 32);
    case kBiAlphaBitFields:
        return !os2 && (bitCount == 16 || bitCount == 32);
    default: // JPEG, PNG, OS/2 RLE24, CMYK variants
        return false;
    }
}

} // namespace

DibHeader readDibHeader(std::span<const std::uint8_t> dib, const DibMessages &messages)
{
    ByteCursor cursor(dib);
    DibHeader header;
    header.headerBytes = cursor.u32();
    if (!cursor.ok())
        throw Failure(messages.truncated);
    const std::uint32_t size = header.headerBytes;
    if (!isKnownHeaderSize(size))
        throw Failure(messages.invalid);
    const auto fields = cursor.bytes(size - 4);
    if (!fields)
        throw Failure(messages.truncated);

    // An OS/2 2.x header may stop after any field; the missing ones are 0.
    std::uint8_t padded[kDibV5HeaderBytes - 4] = {};
    std::copy(fields->begin(), fields->end(), padded);
    ByteCursor field(padded);

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t coloursUsed = 0;
    if (size == kDibCoreHeaderBytes) {
        width = field.u16();
        height = field.u16();
        planes = field.u16();
        header.bitCount = field.u16();
        header.paletteEntryBytes = 3;
    } else {
        width = field.i32();
        height = field.i32();
        planes = field.u16();
        header.bitCount = field.u16();
        compression = field.u32();
        field.skip(12); // image size, resolution: not needed to decode
        coloursUsed = field.u32();
        field.skip(4); // important colours
        if (size >= kDibV2HeaderBytes && !isOs2Header(size)) {
            header.masks.red = field.u32();
            header.masks.green = field.u32();
            header.masks.blue = field.u32();
            if (size >= kDibV3HeaderBytes)
                header.masks.alpha = field.u32();
        }
    }
    const bool os2 = isOs2Header(size);
    const int bits = header.bitCount;

    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        || !compressionFits(compression, bits, os2))
        throw Failure(messages.invalid);
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        throw Failure(messages.invalid);
    header.topDown = height < 0;
    header.width = int(width);
    header.height = int(header.topDown ? -height : height);

    switch (compression) {
    case kBiRle8:
        header.compression = DibCompression::Rle8;
        break;
    case kBiRle4:
        header.compression = DibCompression::Rle4;
        break;
    case kBiBitFields:
    case kBiAlphaBitFields:
        header.compression = DibCompression::BitFields;
        break;
    default:
        header.compression = DibCompression::None;
        break;
    }
    // Windows does not store compressed pictures top-down.
    if (header.topDown && header.runLengthEncoded())
        throw Failure(messages.invalid);

    if (header.compression == DibCompression::BitFields) {
        if (size == kDibInfoHeaderBytes) {
            header.maskBytes = compression == kBiAlphaBitFields ? 16 : 12;
            header.masks.red = cursor.u32();
            header.masks.green = cursor.u32();
            header.masks.blue = cursor.u32();
            header.masks.alpha = compression == kBiAlphaBitFields ? cursor.u32() : 0;
            if (!cursor.ok())
                throw Failure(messages.truncated);
        }
        if (!colourMasksValid(header.masks, bits))
            throw Failure(messages.invalid);
        header.masks.alpha = usableAlphaMask(header.masks, bits);
    } else if (bits == 16) {
        header.masks = kDefaultMasks16;
    } else if (bits == 32) {
        header.masks = kDefaultMasks32;
    }

    if (bits <= 8) {
        const std::uint32_t full = std::uint32_t(1) << bits;
        // More colours than the bit count can index: the rest could never be used.
        header.paletteEntries = coloursUsed == 0 || coloursUsed > full ? full : coloursUsed;
        header.storedColours = header.paletteEntries;
    } else {
        header.storedColours = coloursUsed; // an optional table for palette displays
    }
    return header;
}
