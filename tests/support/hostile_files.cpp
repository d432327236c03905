#include "support/hostile_files.h"

#include <initializer_list>

namespace hostile {

namespace {

void be16(QByteArray &out, int v)
{
    out.append(char((v >> 8) & 0xff)).append(char(v & 0xff));
}

void le16(QByteArray &out, std::uint32_t v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void le32(QByteArray &out, std::uint32_t v)
{
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

void bytes(QByteArray &out, std::initializer_list<int> values)
{
    for (int v : values)
        out.append(char(v));
}

// SOI, one quantisation table of ones, a progressive frame header whose
// components all use table 0 at full resolution, and a DC and an AC Huffman
// table that each hold one 1-bit code for symbol 0.
QByteArray progressiveJpegHeaders(int width, int height, int components)
{
    QByteArray jpeg;
    bytes(jpeg, {0xFF, 0xD8});
    bytes(jpeg, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    jpeg.append(QByteArray(64, char(1)));
    bytes(jpeg, {0xFF, 0xC2});
    be16(jpeg, 8 + 3 * components);
    jpeg.append(char(8));
    be16(jpeg, height);
    be16(jpeg, width);
    jpeg.append(char(components));
    for (int c = 1; c <= components; ++c)
        bytes(jpeg, {c, 0x11, 0});
    bytes(jpeg, {0xFF, 0xC4, 0x00, 2 + 2 * 18});
    for (const int tableClass : {0x00, 0x10}) {
        jpeg.append(char(tableClass));
        jpeg.append(char(1)); // one code of length 1
        jpeg.append(QByteArray(15, char(0)));
        jpeg.append(char(0)); // its symbol
    }
    return jpeg;
}

// The first DC scan of all components, without entropy data.
void emptyDcScan(QByteArray &jpeg, int components)
{
    bytes(jpeg, {0xFF, 0xDA});
    be16(jpeg, 6 + 2 * components);
    jpeg.append(char(components));
    for (int c = 1; c <= components; ++c)
        bytes(jpeg, {c, 0x00});
    bytes(jpeg, {0, 0, 0});
}

} // namespace

QByteArray progressiveJpegWithEmptyScans(int width, int height, int components, int acScans)
{
    QByteArray jpeg = progressiveJpegHeaders(width, height, components);
    emptyDcScan(jpeg, components);
    for (int i = 0; i < acScans; ++i)
        bytes(jpeg, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00}); // component 1, Ss 1, Se 63
    bytes(jpeg, {0xFF, 0xD9});
    return jpeg;
}

QByteArray progressiveCmykJpeg(int width, int height)
{
    QByteArray jpeg = progressiveJpegHeaders(width, height, 4);
    emptyDcScan(jpeg, 4);
    bytes(jpeg, {0xFF, 0xD9});
    return jpeg;
}

QByteArray oneBitIcon(int width, int height)
{
    const std::uint32_t rowBytes = (std::uint32_t(width) + 31) / 32 * 4;
    const std::uint32_t imageBytes = 2 * rowBytes * std::uint32_t(height); // colour rows, then the mask
    const std::uint32_t dibBytes = 40 + 8 + imageBytes;
    QByteArray ico;
    le16(ico, 0), le16(ico, 1), le16(ico, 1);                     // ICONDIR: reserved, icon, one entry
    bytes(ico, {0, 0, 2, 0}), le16(ico, 1), le16(ico, 1);          // 256 x 256 by the bytes, 2 colours, planes, bits
    le32(ico, dibBytes), le32(ico, 6 + 16);                        // size, offset
    le32(ico, 40), le32(ico, std::uint32_t(width)), le32(ico, 2 * std::uint32_t(height)); // doubled for the mask
    le16(ico, 1), le16(ico, 1), le32(ico, 0), le32(ico, imageBytes); // planes, bits, BI_RGB
    le32(ico, 0), le32(ico, 0), le32(ico, 2), le32(ico, 0);
    bytes(ico, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});                 // black, white
    ico.reserve(ico.size() + qsizetype(imageBytes));
    for (int y = 0; y < height; ++y)
        ico.append(QByteArray(qsizetype(rowBytes), char(y % 2 ? 0xFF : 0x00)));
    QByteArray maskRow(qsizetype(rowBytes), char(0));
    for (int x = 0; x < width / 2; ++x)
        maskRow[x / 8] = char(maskRow[x / 8] | (0x80 >> (x % 8)));
    for (int y = 0; y < height; ++y)
        ico.append(maskRow);
    return ico;
}

} // namespace hostile
