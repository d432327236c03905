/*
 * Serialises layout structs into little-endian bytes, field by field, so an inconsistent value is
 * written as given instead of being rejected. A DIB is built as header, optional masks, palette
 * and pixels, and the bitmap file builder wraps that result in a 14-byte file header. The row
 * helpers produce pixel and mask bytes that callers place in a layout or icon entry beforehand.
 * Nothing is shared between calls.
 */
#include "support/bmp_builder.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

void putU16(QByteArray &out, std::uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putU32(QByteArray &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

QByteArray infoHeader(const DibLayout &s)
{
    QByteArray h;
    // The core header has 16-bit dimensions, so larger values lose their high bits, and
    // compression, image size and masks given for the header are ignored.
    if (s.headerSize == 12) {
        putU32(h, 12);
        putU16(h, std::uint16_t(s.width));
        putU16(h, std::uint16_t(s.height));
        putU16(h, s.planes);
        putU16(h, s.bitCount);
        return h;
    }
    putU32(h, s.headerSize);
    putU32(h, std::uint32_t(s.width));
    putU32(h, std::uint32_t(s.height));
    putU16(h, s.planes);
    putU16(h, s.bitCount);
    putU32(h, s.compression);
    putU32(h, s.imageSize.value_or(std::uint32_t(s.pixels.size())));
    putU32(h, 2835); // 72 dpi
    putU32(h, 2835);
    putU32(h, s.coloursUsed);
    putU32(h, 0);
    const bool windowsMasks = s.headerSize == 52 || s.headerSize == 56 || s.headerSize >= 108;
    if (windowsMasks)
        for (int i = 0; i < (s.headerSize == 52 ? 3 : 4); ++i)
            putU32(h, s.masks[i]);
    // OS/2 2.x headers end after any field; V4 and V5 fields beyond the masks stay 0.
    h.resize(std::max<qsizetype>(s.headerSize, 4), '\0');
    return h;
}

} // namespace

QByteArray dibBytes(const DibLayout &layout)
{
    QByteArray out = infoHeader(layout);
    // Written whatever the header size; the count must not exceed the 4 array elements.
    for (int i = 0; i < layout.masksAfterHeader; ++i)
        putU32(out, layout.masks[i]);
    for (QRgb c : layout.palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        if (layout.headerSize != 12)
            out.append('\0');
    }
    out.append(layout.pixels);
    return out;
}

QByteArray bmpFile(const DibLayout &layout, std::optional<std::uint32_t> pixelOffset)
{
    const QByteArray dib = dibBytes(layout);
    // Everything before the pixels counts: a 40-byte header, no palette and 4 pixel bytes give 14
    // + 44 - 4 = 54.
    const auto offset = pixelOffset.value_or(std::uint32_t(14 + dib.size() - layout.pixels.size()));
    QByteArray out("BM");
    putU32(out, std::uint32_t(14 + dib.size()));
    putU32(out, 0);
    putU32(out, offset);
    out.append(dib);
    return out;
}

QByteArray padRows(const std::vector<QByteArray> &rows)
{
    QByteArray out;
    for (const QByteArray &row : rows) {
        out.append(row);
        // The outer remainder keeps aligned rows unpadded: 3 bytes gain 1, 4 gain 0.
        out.append(QByteArray((4 - row.size() % 4) % 4, '\0'));
    }
    return out;
}

QByteArray bgrRows(const std::vector<QRgb> &colours, int width, bool topDown)
{
    // Width must not be zero; colours beyond the last full row are dropped.
    const int height = int(colours.size()) / width;
    std::vector<QByteArray> rows;
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const QRgb c = colours[std::size_t(y) * width + x];
            row.append(char(qBlue(c)));
            row.append(char(qGreen(c)));
            row.append(char(qRed(c)));
        }
        rows.push_back(row);
    }
    return padRows(rows);
}

QByteArray iconFile(const std::vector<IconEntryLayout> &entries, std::uint16_t type, std::uint16_t reserved)
{
    QByteArray out;
    putU16(out, reserved);
    putU16(out, type);
    putU16(out, std::uint16_t(entries.size()));
    std::uint32_t next = std::uint32_t(6 + 16 * entries.size());
    QByteArray data;
    for (const IconEntryLayout &e : entries) {
        out.append(char(e.width));
        out.append(char(e.height));
        out.append('\0'); // colour count
        out.append('\0'); // reserved
        putU16(out, 1);   // planes
        putU16(out, e.bitCount);
        putU32(out, e.size.value_or(std::uint32_t(e.data.size())));
        putU32(out, e.offset.value_or(next));
        // Advances by the real data length, so an overridden offset or size leaves later defaults
        // correct. With two entries the first default is 6 + 32 = 38.
        next += std::uint32_t(e.data.size());
        data.append(e.data);
    }
    out.append(data);
    return out;
}

QByteArray andMaskRows(const std::vector<const char *> &rows, int width)
{
    const int rowBytes = (width + 31) / 32 * 4;
    QByteArray out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        QByteArray row(rowBytes, '\0');
        // A short string leaves its remaining columns 0. Leftmost is the high bit: column 9 sets
        // 0x40 in byte 1.
        for (int x = 0; x < width && (*it)[x]; ++x)
            if ((*it)[x] == '1')
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

} // namespace testsupport
