#include "source/icon/ico_reader.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/message_text.h"
#include "source/bmp/dib_decoder.h"
#include "source/bmp/dib_header.h"
#include "source/byte_cursor.h"
#include "source/icon/icon_picture.h"
#include "source/icon/png_chunks.h"
#include "source/png/png_decode.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr const char *kIconNotValid = "Icon image is not valid";
constexpr DibMessages kEntryMessages{kIconNotValid, kIconNotValid};

// ICONDIR: reserved word (0), type (1 icon, 2 cursor), entry count; then one
// 16-byte ICONDIRENTRY per entry. Cursors are read like icons (their hot
// spot, stored where an icon keeps planes and bit count, is not needed).
constexpr std::size_t kDirHeaderBytes = 6;
constexpr std::size_t kDirEntryBytes = 16;
constexpr std::uint16_t kTypeIcon = 1;
constexpr std::uint16_t kTypeCursor = 2;
// A width or height byte of 0 means 256.
constexpr int kZeroByteDimension = 256;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, IHDR length and type, then width, height, bit depth, colour type.
constexpr std::size_t kPngHeaderBytes = 8 + 8 + 13;

struct IconEntry {
    std::span<const std::uint8_t> data;
    int width = 0;
    int height = 0;
    int depth = 0; // bits per pixel, for choosing among equal sizes
    bool png = false;
    DibHeader dib; // height is the colour image's, without the mask
};

std::uint32_t loadBe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

int pngChannels(std::uint8_t colourType)
{
    switch (colourType) {
    case 0: return 1; // grey
    case 2: return 3; // RGB
    case 3: return 1; // palette index
    case 4: return 2; // grey and alpha
    case 6: return 4; // RGBA
    default: return 0;
    }
}

bool isPng(std::span<const std::uint8_t> data)
{
    return data.size() >= kPngSignature.size()
           && std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

void probePng(IconEntry &entry, int directoryWidth, int directoryHeight)
{
    const auto &d = entry.data;
    if (d.size() < kPngHeaderBytes || std::memcmp(d.data() + 12, "IHDR", 4) != 0)
        throw Failure(kIconNotValid);
    const std::uint32_t width = loadBe32(d.data() + 16);
    const std::uint32_t height = loadBe32(d.data() + 20);
    const int channels = pngChannels(d[25]);
    // The size is checked here, before the PNG decoder allocates anything.
    if (width != std::uint32_t(directoryWidth) || height != std::uint32_t(directoryHeight) || channels == 0)
        throw Failure(kIconNotValid);
    entry.png = true;
    entry.width = directoryWidth;
    entry.height = directoryHeight;
    entry.depth = d[24] * channels;
}

void probeDib(IconEntry &entry, int directoryHeight)
{
    DibHeader header = readDibHeader(entry.data, kEntryMessages);
    if (header.runLengthEncoded())
        throw Failure(kIconNotValid);
    // The stored height counts the colour image and the AND mask below it;
    // some writers store the colour image's height alone.
    if (header.height != directoryHeight)
        header.height /= 2;
    if (header.height == 0)
        throw Failure(kIconNotValid);
    entry.width = header.width;
    entry.height = header.height;
    entry.depth = header.bitCount;
    entry.dib = header;
}

std::vector<IconEntry> readDirectory(std::span<const std::uint8_t> data)
{
    ByteCursor cursor(data);
    const std::uint16_t reserved = cursor.u16();
    const std::uint16_t type = cursor.u16();
    const std::uint16_t count = cursor.u16();
    if (!cursor.ok())
        throw Failure(kStreamReadError);
    if (reserved != 0 || (type != kTypeIcon && type != kTypeCursor) || count == 0)
        throw Failure(kIconNotValid);
    const std::uint64_t directoryEnd = kDirHeaderBytes + std::uint64_t(count) * kDirEntryBytes;
    if (directoryEnd > data.size())
        throw Failure(kIconNotValid);

    std::vector<IconEntry> entries(count);
    for (IconEntry &entry : entries) {
        const int directoryWidth = cursor.u8();
        const int directoryHeight = cursor.u8();
        cursor.skip(2 + 2 + 2); // colour count, reserved, planes, bit count (hot spot of a cursor)
        const std::uint32_t size = cursor.u32();
        const std::uint32_t offset = cursor.u32();
        if (offset < directoryEnd)
            throw Failure(kIconNotValid);
        const auto bytes = byteSlice(data, offset, size);
        if (!bytes)
            throw Failure(kIconNotValid);
        entry.data = *bytes;
        const int width = directoryWidth == 0 ? kZeroByteDimension : directoryWidth;
        const int height = directoryHeight == 0 ? kZeroByteDimension : directoryHeight;
        if (isPng(entry.data))
            probePng(entry, width, height);
        else
            probeDib(entry, height);
    }
    return entries;
}

// The largest entry, the deepest among equally large ones, the first among equals.
const IconEntry &chooseEntry(const std::vector<IconEntry> &entries)
{
    const IconEntry *best = &entries.front();
    for (const IconEntry &entry : entries) {
        const std::int64_t area = std::int64_t(entry.width) * entry.height;
        const std::int64_t bestArea = std::int64_t(best->width) * best->height;
        if (area > bestArea || (area == bestArea && entry.depth > best->depth))
            best = &entry;
    }
    return *best;
}

QImage decodePngEntry(const IconEntry &entry)
{
    const std::optional<QByteArray> png = essentialPngChunks(entry.data);
    if (!png)
        throw Failure(kIconNotValid);
    try {
        return decodePngPixels({reinterpret_cast<const std::uint8_t *>(png->constData()), std::size_t(png->size())},
                               QSize(entry.width, entry.height));
    } catch (const Failure &) {
        throw Failure(kIconNotValid);
    }
}

bool anyAlpha(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0)
                return true;
    }
    return false;
}

// The AND mask: one bit a pixel, rows of whole 32-bit words in the colour
// image's row order, 1 for transparent. Rows missing at the end of the data
// stay opaque.
void applyAndMask(QImage &image, const IconEntry &entry)
{
    const DibHeader &h = entry.dib;
    const std::uint64_t maskOffset = h.packedPixelsOffset() + h.rowBytes() * std::uint64_t(h.height);
    const std::uint64_t maskRowBytes = (std::uint64_t(h.width) + 31) / 32 * 4;
    for (int row = 0; row < h.height; ++row) {
        const auto mask = byteSlice(entry.data, maskOffset + std::uint64_t(row) * maskRowBytes, maskRowBytes);
        if (!mask)
            break;
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(h.topDown ? row : h.height - 1 - row));
        for (int x = 0; x < h.width; ++x)
            if ((*mask)[std::size_t(x) / 8] >> (7 - x % 8) & 1)
                out[x] = 0;
    }
}

void premultiplyInPlace(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qPremultiply(row[x]);
    }
}

// Decoded once, into the pixels the picture keeps: the alpha or the AND mask
// is applied and the colours premultiplied in place, so a large entry costs
// its picture and no copy of it.
QImage decodeDibEntry(const IconEntry &entry, const FileBytes *file)
{
    QImage image = decodeDib(entry.data, entry.dib, entry.dib.packedPixelsOffset(), {kEntryMessages, true, file});
    // A 32-bit entry carries its own alpha; one whose alpha is all 0 was
    // written for displays that use the AND mask alone.
    bool ownAlpha = false;
    if (entry.dib.bitCount == 32 || entry.dib.masks.alpha != 0) {
        ownAlpha = anyAlpha(image);
        if (!ownAlpha) {
            for (int y = 0; y < image.height(); ++y) {
                QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    row[x] |= 0xff000000u;
            }
        }
    }
    if (ownAlpha)
        premultiplyInPlace(image);
    else
        applyAndMask(image, entry); // opaque or fully transparent: premultiplied as they are
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

std::unique_ptr<Picture> readIconPicture(const ReaderInput &input)
{
    const std::span<const std::uint8_t> data = input.bytes;
    const std::vector<IconEntry> entries = readDirectory(data);
    const IconEntry &entry = chooseEntry(entries);
    checkPictureSize(entry.width, entry.height);
    return std::make_unique<IconPicture>(entry.png ? decodePngEntry(entry) : decodeDibEntry(entry, input.file.get()));
}
