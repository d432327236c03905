#include "support/hostile_files.h"

#include "source/jpeg/jpeg_work.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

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

namespace {

void leI32(QByteArray &out, std::int32_t v)
{
    le32(out, std::uint32_t(v));
}

void leF32(QByteArray &out, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    le32(out, bits);
}

void rectl(QByteArray &out, int left, int top, int right, int bottom)
{
    leI32(out, left), leI32(out, top), leI32(out, right), leI32(out, bottom);
}

// Enhanced metafile records, after a header for a `side` x `side` picture at
// 96 dpi on a 96-dpi reference device: one logical unit is one pixel.
class EmfWriter {
public:
    explicit EmfWriter(int side)
        : EmfWriter(side, 0, 0, int(std::lround(side * 2540.0 / 96.0)), int(std::lround(side * 2540.0 / 96.0)))
    {
    }
    // The frame in hundredths of a millimetre.
    EmfWriter(int side, int left, int top, int right, int bottom)
    {
        QByteArray h;
        rectl(h, 0, 0, side - 1, side - 1);
        rectl(h, left, top, right, bottom);
        le32(h, 0x464D4520), le32(h, 0x10000), le32(h, 0), le32(h, 0); // signature, version, sizes patched
        le16(h, 8), le16(h, 0), le32(h, 0), le32(h, 0), le32(h, 0);     // handles, reserved, no description or palette
        leI32(h, 960), leI32(h, 960), leI32(h, 254), leI32(h, 254);    // device pixels, millimetres
        record(1, h);
    }
    EmfWriter &record(std::uint32_t type, const QByteArray &params)
    {
        le32(bytes_, type);
        le32(bytes_, std::uint32_t(8 + params.size()));
        bytes_.append(params);
        ++records_;
        return *this;
    }
    EmfWriter &solidBrush(std::uint32_t slot, std::uint32_t colour)
    {
        QByteArray p;
        le32(p, slot), le32(p, 0), le32(p, colour), le32(p, 0); // BS_SOLID
        record(39, p);
        return select(slot);
    }
    EmfWriter &pen(std::uint32_t slot, std::uint32_t style, int width, std::uint32_t colour)
    {
        QByteArray p;
        le32(p, slot), le32(p, style), leI32(p, width), leI32(p, 0), le32(p, colour);
        record(38, p);
        return select(slot);
    }
    EmfWriter &select(std::uint32_t slot)
    {
        QByteArray p;
        le32(p, slot);
        return record(37, p);
    }
    // EMR_POLYGON (3) or EMR_POLYLINE (4) with 32-bit points.
    EmfWriter &poly(std::uint32_t type, const std::vector<std::pair<int, int>> &points)
    {
        QByteArray p;
        rectl(p, 0, 0, 0, 0);
        le32(p, std::uint32_t(points.size()));
        for (const auto &[x, y] : points)
            leI32(p, x), leI32(p, y);
        return record(type, p);
    }
    QByteArray finish() const
    {
        QByteArray out = bytes_;
        QByteArray eof;
        le32(eof, 0), le32(eof, 16), le32(eof, 20);
        le32(out, 14), le32(out, 20);
        out.append(eof);
        const std::uint32_t total = std::uint32_t(out.size());
        const std::uint32_t records = std::uint32_t(records_ + 1);
        std::memcpy(out.data() + 48, &total, 4);
        std::memcpy(out.data() + 52, &records, 4);
        return out;
    }

private:
    QByteArray bytes_;
    int records_ = 0;
};

// `count` points alternating between the top and the bottom edge of a
// `side`-pixel square as they run from left to right: every row of the
// square crosses every edge.
std::vector<std::pair<int, int>> zigZag(int count, int side)
{
    std::vector<std::pair<int, int>> points;
    points.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        points.emplace_back(int(std::int64_t(i) * side / count), i % 2 ? side : 0);
    return points;
}

// A Windows metafile with a placeable header: a `side`-pixel square at 96
// units per inch, so one unit is one pixel.
class WmfWriter {
public:
    explicit WmfWriter(int side)
    {
        le32(placeable_, 0x9AC6CDD7), le16(placeable_, 0);
        le16(placeable_, 0), le16(placeable_, 0), le16(placeable_, std::uint32_t(side)), le16(placeable_, std::uint32_t(side));
        le16(placeable_, 96), le32(placeable_, 0);
        std::uint16_t sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= std::uint16_t(std::uint8_t(placeable_[i]) | std::uint8_t(placeable_[i + 1]) << 8);
        le16(placeable_, sum);
    }
    WmfWriter &record(std::uint16_t function, const std::vector<int> &words)
    {
        le32(records_, std::uint32_t(3 + words.size()));
        le16(records_, function);
        for (int w : words)
            le16(records_, std::uint32_t(w) & 0xffff);
        largest_ = std::max(largest_, std::uint32_t(3 + words.size()));
        return *this;
    }
    QByteArray finish() const
    {
        QByteArray body = records_;
        le32(body, 3), le16(body, 0);
        QByteArray header;
        le16(header, 1), le16(header, 9), le16(header, 0x0300);
        le32(header, std::uint32_t(9 + body.size() / 2)), le16(header, 1), le32(header, largest_), le16(header, 0);
        return placeable_ + header + body;
    }

private:
    QByteArray placeable_;
    QByteArray records_;
    std::uint32_t largest_ = 3;
};

void wmfSolidBrush(WmfWriter &wmf, std::uint32_t colour)
{
    wmf.record(0x02FC, {0, int(colour & 0xffff), int(colour >> 16), 0}); // CREATEBRUSHINDIRECT: slot 0
    wmf.record(0x012D, {0});                                              // SELECTOBJECT
}

} // namespace

QByteArray emfWithFrame(int left, int top, int right, int bottom)
{
    return EmfWriter(1, left, top, right, bottom).finish();
}

QByteArray emfZigZagPolygon(int points, int side)
{
    EmfWriter emf(side);
    emf.solidBrush(1, 0x0000ff);
    emf.record(37, [] { QByteArray p; le32(p, 0x80000008); return p; }()); // NULL_PEN
    emf.poly(3, zigZag(points, side));
    return emf.finish();
}

QByteArray emfWidePolyline(int points, int side, int penWidth)
{
    EmfWriter emf(side);
    emf.pen(1, 0x00010000, penWidth, 0x00ff00); // PS_GEOMETRIC | PS_SOLID
    emf.poly(4, zigZag(points, side));
    return emf.finish();
}

namespace {

// EMR_EXTCREATEFONTINDIRECTW into slot 1, selected: DejaVu Sans, `pixels` high.
void selectFont(EmfWriter &emf, int pixels)
{
    QByteArray font;
    le32(font, 1);
    leI32(font, -pixels), leI32(font, 0), leI32(font, 0), leI32(font, 0), leI32(font, 400); // em height, weight
    font.append(QByteArray(8, char(0)));
    const char16_t face[] = u"DejaVu Sans";
    for (int i = 0; i < 32; ++i)
        le16(font, i < 11 ? face[i] : 0);
    emf.record(82, font);
    emf.select(1);
}

// EMR_EXTTEXTOUTW of `glyphs` letters at (x, y), each `advance` further.
void textRun(EmfWriter &emf, int x, int y, int glyphs, int advance, int side)
{
    QByteArray p;
    rectl(p, 0, 0, side, side);
    le32(p, 1), leF32(p, 1), leF32(p, 1); // compatible graphics mode, scales
    // After the record's header (8), bounds (16), mode and scales (12) and
    // the EMRTEXT fields (40), as offsets from the record's start.
    const std::uint32_t stringAt = 8 + 16 + 12 + 40;
    const std::uint32_t dxAt = stringAt + std::uint32_t(glyphs) * 2 + (glyphs % 2 ? 2 : 0);
    leI32(p, x), leI32(p, y);
    le32(p, std::uint32_t(glyphs)), le32(p, stringAt), le32(p, 0);
    rectl(p, 0, 0, -1, -1);
    le32(p, dxAt);
    for (int i = 0; i < glyphs; ++i)
        le16(p, std::uint32_t('a' + i % 26));
    if (glyphs % 2)
        le16(p, 0);
    for (int i = 0; i < glyphs; ++i)
        le32(p, std::uint32_t(advance));
    emf.record(84, p);
}

} // namespace

QByteArray emfTextPage(int lines, int glyphs, int pixels, int side)
{
    EmfWriter emf(side);
    selectFont(emf, pixels);
    for (int line = 0; line < lines; ++line)
        textRun(emf, 4, pixels + (line * pixels) % (side - pixels), glyphs, pixels * 2 / 3, side);
    return emf.finish();
}

QByteArray emfGlyphRuns(int glyphs, int pixels, int records, int side)
{
    EmfWriter emf(side);
    selectFont(emf, pixels);
    for (int r = 0; r < records; ++r)
        textRun(emf, side / 4, side / 2, glyphs, 0, side); // every glyph at the same place
    return emf.finish();
}

QByteArray emfShapesAndTextPage(int shapes, int lines, int side)
{
    EmfWriter emf(side);
    emf.pen(2, 0, 0, 0x000000);
    const auto at = [&](int i) { return std::pair<int, int>{(i * 37) % (side - 40), (i * 53 / 7) % (side - 40)}; };
    for (int i = 0; i < shapes; ++i) {
        const auto [x, y] = at(i);
        emf.solidBrush(1, 0x102030u * std::uint32_t(i % 7 + 1));
        std::vector<std::pair<int, int>> star;
        for (int k = 0; k < 12; ++k) {
            const double angle = k * 3.14159265358979 / 6, radius = k % 2 ? 8 : 18;
            star.emplace_back(x + 20 + int(std::lround(radius * std::cos(angle))),
                              y + 20 + int(std::lround(radius * std::sin(angle))));
        }
        emf.poly(3, star);
        QByteArray box;
        rectl(box, x, y, x + 16 + i % 9, y + 12 + i % 5);
        emf.record(i % 2 ? 42 : 43, box); // ELLIPSE, RECTANGLE
        std::vector<std::pair<int, int>> line;
        for (int k = 0; k < 16; ++k)
            line.emplace_back(x + k * 2, y + 30 + (k % 3) * 3);
        if (i % 4 == 0)
            emf.pen(3, 0x00010000, 3, 0x00ff00); // PS_GEOMETRIC | PS_SOLID
        emf.poly(4, line);
        if (i % 4 == 0)
            emf.select(2);
    }
    selectFont(emf, 12);
    for (int line = 0; line < lines; ++line)
        textRun(emf, 4, 12 + (line * 12) % (side - 12), 80, 8, side);
    return emf.finish();
}

namespace {

// A bottom-up DIB of `side` x `side` pixels, 24 or 32 bits each, in four
// colours: its header, then its bits.
QByteArray squareDib(int bits, int side = 2)
{
    QByteArray dib;
    le32(dib, 40), leI32(dib, side), leI32(dib, side), le16(dib, 1), le16(dib, std::uint16_t(bits));
    le32(dib, 0), le32(dib, 0), le32(dib, 0), le32(dib, 0), le32(dib, 0), le32(dib, 0);
    const std::uint32_t pixels[] = {0x80FF0000u, 0x8000FF00u, 0x800000FFu, 0x80FFFFFFu};
    const int rowBytes = (side * bits / 8 + 3) / 4 * 4;
    for (int y = 0; y < side; ++y) {
        QByteArray row;
        for (int x = 0; x < side; ++x) {
            const std::uint32_t p = pixels[2 * (y % 2) + x % 2];
            bytes(row, {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)});
            if (bits == 32)
                bytes(row, {int(p >> 24)});
        }
        dib.append(row.leftJustified(rowBytes, '\0')); // rows of whole 32-bit words
    }
    return dib;
}

QByteArray tinyDib(int bits)
{
    return squareDib(bits);
}

// EMR_STRETCHDIBITS of a DIB of `source` x `source` pixels over (x, y, w, h).
QByteArray stretchDiBits(int x, int y, int w, int h, std::uint32_t rop, int source = 2)
{
    const QByteArray dib = squareDib(24, source);
    QByteArray p;
    rectl(p, 0, 0, 0, 0);
    leI32(p, x), leI32(p, y), leI32(p, 0), leI32(p, 0), leI32(p, source), leI32(p, source); // dest, source
    le32(p, 80), le32(p, 40), le32(p, 120), le32(p, std::uint32_t(dib.size() - 40));
    le32(p, 0), le32(p, rop), leI32(p, w), leI32(p, h); // DIB_RGB_COLORS
    return p + dib;
}

// The BITBLT layout with a source extent (STRETCHBLT, ALPHABLEND,
// TRANSPARENTBLT) of the tiny DIB over (x, y, w, h).
QByteArray blitWithSource(int x, int y, int w, int h, std::uint32_t operation, int bits)
{
    const QByteArray dib = tinyDib(bits);
    QByteArray p;
    rectl(p, 0, 0, 0, 0);
    leI32(p, x), leI32(p, y), leI32(p, w), leI32(p, h), le32(p, operation), leI32(p, 0), leI32(p, 0);
    for (const float m : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        leF32(p, m);
    le32(p, 0), le32(p, 0); // background colour, DIB_RGB_COLORS
    le32(p, 108), le32(p, 40), le32(p, 148), le32(p, std::uint32_t(dib.size() - 40));
    leI32(p, 2), leI32(p, 2);
    return p + dib;
}

} // namespace

QByteArray emfPaintStorm(EmfPaint paint, int count, int side)
{
    EmfWriter emf(side);
    const bool turned = paint == EmfPaint::TurnedStretchDiBits || paint == EmfPaint::TurnedAlphaBlend
                        || paint == EmfPaint::TurnedXorBlit;
    int x = 0, y = 0, extent = side;
    if (turned) {
        // Turned by 30 degrees about the square's centre; a square of
        // side x (cos + sin) covers it.
        const double angle = 30 * 3.14159265358979 / 180;
        const double c = std::cos(angle), sn = std::sin(angle);
        extent = int(std::ceil(side * (c + sn))) + 2;
        x = y = -extent / 2;
        QByteArray xform;
        for (const double m : {c, sn, -sn, c, side / 2.0, side / 2.0})
            leF32(xform, float(m));
        emf.record(35, xform); // SETWORLDTRANSFORM
    }
    emf.record(37, [] { QByteArray p; le32(p, 0x80000008); return p; }()); // NULL_PEN
    switch (paint) {
    case EmfPaint::PatternFill: {
        const QByteArray dib = tinyDib(24);
        QByteArray p;
        le32(p, 1), le32(p, 0), le32(p, 32), le32(p, 40), le32(p, 72), le32(p, std::uint32_t(dib.size() - 40));
        emf.record(94, p + dib); // CREATEDIBPATTERNBRUSHPT
        emf.select(1);
        break;
    }
    case EmfPaint::HatchFill: {
        QByteArray p;
        le32(p, 1), le32(p, 2), le32(p, 0x00336699), le32(p, 5); // BS_HATCHED, HS_DIAGCROSS
        emf.record(39, p);
        emf.select(1);
        break;
    }
    case EmfPaint::XorFill: {
        QByteArray p;
        le32(p, 7); // R2_XORPEN
        emf.record(20, p);
        emf.solidBrush(1, 0x00FFFFFF);
        break;
    }
    default:
        emf.solidBrush(1, 0x00336699);
        break;
    }
    for (int i = 0; i < count; ++i) {
        switch (paint) {
        case EmfPaint::SolidFill:
        case EmfPaint::PatternFill:
        case EmfPaint::HatchFill:
        case EmfPaint::XorFill: {
            QByteArray box;
            rectl(box, 0, 0, side, side);
            emf.record(43, box); // RECTANGLE
            break;
        }
        case EmfPaint::CopiedDiBits:
            emf.record(81, stretchDiBits(0, 0, side, side, 0x00CC0020, side)); // pixel for pixel
            break;
        case EmfPaint::StretchDiBits:
        case EmfPaint::TurnedStretchDiBits:
            emf.record(81, stretchDiBits(x, y, extent, extent, 0x00CC0020)); // SRCCOPY
            break;
        case EmfPaint::AlphaBlend:
        case EmfPaint::TurnedAlphaBlend:
            emf.record(114, blitWithSource(x, y, extent, extent, 128u << 16, 32)); // constant alpha 128
            break;
        case EmfPaint::XorBlit:
        case EmfPaint::TurnedXorBlit:
            emf.record(77, blitWithSource(x, y, extent, extent, 0x00660046, 24)); // STRETCHBLT, SRCINVERT
            break;
        case EmfPaint::TransparentBlit:
            emf.record(116, blitWithSource(x, y, extent, extent, 0x00FFFFFF, 24)); // white stays
            break;
        }
    }
    return emf.finish();
}

QByteArray emfSmallPage(int side)
{
    EmfWriter emf(side);
    emf.solidBrush(1, 0x0000ff);
    emf.poly(3, {{0, 0}, {side, side / 2}, {0, side}});
    QByteArray hole;
    rectl(hole, side / 4, side / 4, side / 2, side / 2);
    emf.record(29, hole); // EXCLUDECLIPRECT
    QByteArray box;
    rectl(box, side / 2, 0, side, side);
    emf.record(43, box); // RECTANGLE
    selectFont(emf, 12);
    textRun(emf, 2, 12, 4, 8, side);
    return emf.finish();
}

QByteArray emfExcludeClipStorm(int records, int side)
{
    EmfWriter emf(side);
    emf.solidBrush(1, 0xff0000);
    for (int i = 0; i < records; ++i) {
        const int x = (i * 7) % side, y = (i * 13 / side * 3 + i) % side;
        QByteArray p;
        rectl(p, x, y, x + 2, y + 2);
        emf.record(29, p); // EXCLUDECLIPRECT
    }
    QByteArray box;
    rectl(box, 0, 0, side, side);
    emf.record(43, box); // RECTANGLE
    return emf.finish();
}

QByteArray wmfCrossingPolygon(int edges, int side)
{
    WmfWriter wmf(side);
    wmfSolidBrush(wmf, 0xff0000);
    std::vector<int> words{edges};
    for (const auto &[x, y] : zigZag(edges, side))
        words.push_back(x), words.push_back(y);
    wmf.record(0x0324, words); // POLYGON
    return wmf.finish();
}

QByteArray wmfSmallPage(int side)
{
    WmfWriter wmf(side);
    wmfSolidBrush(wmf, 0x0000ff);
    wmf.record(0x0324, {3, 0, 0, side, side / 2, 0, side});                      // POLYGON
    wmf.record(0x0415, {side / 2, side / 2, side / 4, side / 4});                 // EXCLUDECLIPRECT
    wmf.record(0x041B, {side, side, 0, side / 2});                                // RECTANGLE
    return wmf.finish();
}

QByteArray wmfClipStorm(int excludes, int fills, int side)
{
    WmfWriter wmf(side);
    wmfSolidBrush(wmf, 0x00ff00);
    for (int i = 0; i < excludes; ++i) {
        const int x = (i * 7) % side, y = (i * 13 / side * 3 + i) % side;
        wmf.record(0x0415, {y + 2, x + 2, y, x}); // EXCLUDECLIPRECT: bottom, right, top, left
    }
    for (int i = 0; i < fills; ++i)
        wmf.record(0x041B, {side, side, 0, 0}); // RECTANGLE
    return wmf.finish();
}

namespace {

void be32(QByteArray &out, std::uint32_t v)
{
    be16(out, int(v >> 16));
    be16(out, int(v & 0xffff));
}

void pngChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    be32(png, std::uint32_t(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    be32(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

} // namespace

QByteArray pngZlibBomb(std::uint32_t width, std::uint32_t height, int zeroBytes)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    be32(header, width);
    be32(header, height);
    bytes(header, {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter, not interlaced
    pngChunk(png, "IHDR", header);
    // Streamed from a small buffer with zlib's smallest state, so that
    // making the file costs the process next to nothing.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 9, 1, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 12, 0);
    QByteArray deflated;
    char out[1 << 12];
    for (int left = zeroBytes; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            const int take = std::min(left, int(zeros.size()));
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            z.avail_in = uInt(take);
            left -= take;
        }
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = sizeof out;
        deflate(&z, Z_NO_FLUSH);
        deflated.append(out, qsizetype(sizeof out - z.avail_out));
    }
    for (int status = Z_OK; status != Z_STREAM_END;) {
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = sizeof out;
        status = deflate(&z, Z_FINISH);
        deflated.append(out, qsizetype(sizeof out - z.avail_out));
    }
    deflateEnd(&z);
    pngChunk(png, "IDAT", deflated);
    pngChunk(png, "IEND", {});
    return png;
}

namespace {

// A classic little-endian TIFF of 8-bit grey pixels whose one directory
// follows the header; `stripBytes` of pixels follow it when given, else the
// strip or tile offsets and counts lie past the end of the file.
QByteArray greyTiff(std::uint32_t width, std::uint32_t height, std::uint32_t tileSide, const QByteArray &strip)
{
    constexpr std::uint32_t kShort = 3, kLong = 4;
    struct Entry {
        std::uint16_t tag;
        std::uint32_t type, count, value;
    };
    const std::uint32_t past = 1u << 30; // offsets past the end of the file
    std::uint64_t chunks = 1;
    if (tileSide > 0)
        chunks = (std::uint64_t(width) + tileSide - 1) / tileSide * ((std::uint64_t(height) + tileSide - 1) / tileSide);
    std::vector<Entry> entries{
        {256, kLong, 1, width},  // ImageWidth
        {257, kLong, 1, height}, // ImageLength
        {258, kShort, 1, 8},     // BitsPerSample
        {259, kShort, 1, 1},     // Compression: none
        {262, kShort, 1, 1},     // PhotometricInterpretation: black is zero
        {277, kShort, 1, 1},     // SamplesPerPixel
    };
    // The header, the entry count, the entries (two more for a strip) and
    // the next directory's offset come before the strip.
    const std::uint32_t stripAt = std::uint32_t(8 + 2 + 12 * (entries.size() + 3) + 4);
    if (tileSide == 0) {
        entries.push_back({273, kLong, 1, strip.isEmpty() ? past : stripAt}); // StripOffsets
        entries.push_back({278, kLong, 1, height});                           // RowsPerStrip
        entries.push_back({279, kLong, 1,
                           std::uint32_t(std::min<std::uint64_t>(std::uint64_t(width) * height, UINT32_MAX))});
    } else {
        entries.push_back({322, kLong, 1, tileSide});                               // TileWidth
        entries.push_back({323, kLong, 1, tileSide});                               // TileLength
        entries.push_back({324, kLong, std::uint32_t(chunks), past});               // TileOffsets
        entries.push_back({325, kLong, std::uint32_t(chunks), past + (past >> 1)}); // TileByteCounts
    }
    QByteArray tiff("II*\0", 4);
    le32(tiff, 8); // the directory right after the header
    le16(tiff, std::uint32_t(entries.size()));
    for (const Entry &e : entries) {
        le16(tiff, e.tag);
        le16(tiff, e.type);
        le32(tiff, e.count);
        if (e.type == kShort && e.count == 1) {
            le16(tiff, e.value);
            le16(tiff, 0);
        } else
            le32(tiff, e.value);
    }
    le32(tiff, 0); // no next directory
    return tiff + strip;
}

} // namespace

QByteArray tiffHeaderOnly(std::uint32_t width, std::uint32_t height, std::uint32_t tileSide)
{
    return greyTiff(width, height, tileSide, {});
}

QByteArray smallTiff(std::uint32_t side)
{
    return greyTiff(side, side, 0, QByteArray(qsizetype(side) * side, char(0x80)));
}

QByteArray smallPng(std::uint32_t side)
{
    return pngZlibBomb(side, side, int(side * (side * 3 + 1)));
}

std::vector<HostileCase> hostileCases(bool fullSize)
{
    const int iconSide = fullSize ? 16384 : 1024;
    const int jpegSide = fullSize ? 8192 : 4096;
    const int paintSide = fullSize ? 4000 : 1000;
    const int pngBombMiB = fullSize ? 16 : 4;
    std::vector<HostileCase> cases{
        {"EMF polygon of 10,000 zig-zag points on 1000 x 1000", "emf", [=] { return emfZigZagPolygon(10000, 1000); }},
        {"EMF polygon of 100,000 zig-zag points on 1000 x 1000", "emf", [=] { return emfZigZagPolygon(100000, 1000); }},
        {"WMF polygon of 32,767 crossing edges on 1000 x 1000", "wmf", [=] { return wmfCrossingPolygon(32767, 1000); }},
        {"EMF polyline of 10,000 points, 3 px pen", "emf", [=] { return emfWidePolyline(10000, 1000, 3); }},
        {"EMF ExtTextOutW of 16,384 glyphs at 1000 px", "emf", [=] { return emfGlyphRuns(16384, 1000, 1, 1000); }},
        {"EMF four ExtTextOutW of 16,384 glyphs at 1000 px", "emf", [=] { return emfGlyphRuns(16384, 1000, 4, 1000); }},
        {"EMF 300,000 ExcludeClipRect", "emf", [=] { return emfExcludeClipStorm(300000, 1000); }},
        {"WMF 200,000 ExcludeClipRect and 1,000 fills", "wmf", [=] { return wmfClipStorm(200000, 1000, 1000); }},
        {QStringLiteral("progressive JPEG %1 x %1, 999 empty scans").arg(jpegSide), "jpg",
         [=] { return progressiveJpegWithEmptyScans(jpegSide, jpegSide, 1, 998); },
         QStringLiteral("JPEG data needs too much work to decode (%1 scans of %2 x %2 pixels)")
             .arg(kMaxJpegScanBlocks / (std::int64_t(jpegSide / 8) * (jpegSide / 8)) + 1)
             .arg(jpegSide),
         2 * std::int64_t(jpegSide) * jpegSide},
        {"progressive CMYK JPEG 16384 x 16384", "jpg", [=] { return progressiveCmykJpeg(16384, 16384); },
         "JPEG data needs more memory to decode than the decoder may use (2048 MiB for 16384 x 16384 pixels)"},
        {"EMF frame of 162,329,473 x 1 pixels", "emf", [=] { return emfWithFrame(-2147483647 - 1, 0, 2147483647, 26); },
         "Picture of 162329473 x 1 pixels is too large (at most 67108863 pixels wide)"},
        {QStringLiteral("ICO, one 1-bit entry of %1 x %1").arg(iconSide), "ico", [=] { return oneBitIcon(iconSide, iconSide); }},
        {QStringLiteral("EMF 300 AlphaBlend of 2 x 2, turned, on %1 x %1").arg(paintSide), "emf",
         [=] { return emfPaintStorm(EmfPaint::TurnedAlphaBlend, 300, paintSide); }},
        {QStringLiteral("EMF 300 StretchDIBits of 2 x 2, turned, on %1 x %1").arg(paintSide), "emf",
         [=] { return emfPaintStorm(EmfPaint::TurnedStretchDiBits, 300, paintSide); }},
        {QStringLiteral("EMF 300 DIB pattern fills on %1 x %1").arg(paintSide), "emf",
         [=] { return emfPaintStorm(EmfPaint::PatternFill, 300, paintSide); }},
        {QStringLiteral("EMF 300 hatched fills on %1 x %1").arg(paintSide), "emf",
         [=] { return emfPaintStorm(EmfPaint::HatchFill, 300, paintSide); }},
        {QStringLiteral("EMF 1,000 XOR fills on %1 x %1").arg(paintSide), "emf",
         [=] { return emfPaintStorm(EmfPaint::XorFill, 1000, paintSide); }},
        {QStringLiteral("PNG 60000 x 60000, IDAT a zlib bomb of %1 MiB").arg(pngBombMiB), "png",
         [=] { return pngZlibBomb(60000, 60000, pngBombMiB << 20); },
         "Picture of 60000 x 60000 pixels is too large (at most 268435456 pixels)"},
        {"TIFF 2147483648 x 1", "tif", [=] { return tiffHeaderOnly(2147483648u, 1); },
         "Picture of 2147483648 x 1 pixels is too large (at most 268435456 pixels)"},
        {"TIFF 16384 x 16384 in 1,048,576 tiles", "tif", [=] { return tiffHeaderOnly(16384, 16384, 16); },
         "TIFF image has 1048576 tiles (at most 262144)"},
    };
    return cases;
}

} // namespace hostile
