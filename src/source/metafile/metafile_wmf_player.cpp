// WMF records ([MS-WMF] 2.3): a 32-bit size in 16-bit words, a 16-bit
// function number, then the parameters, most of them in reverse order of the
// GDI call's arguments.
#include "source/metafile/metafile_wmf_player.h"

#include "source/byte_cursor.h"
#include "source/metafile/metafile_device.h"
#include "source/metafile/metafile_dib.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_text.h"

#include <algorithm>
#include <vector>

namespace {

namespace fn {
constexpr std::uint16_t kSaveDc = 0x001E;
constexpr std::uint16_t kRealizePalette = 0x0035;
constexpr std::uint16_t kSetPalEntries = 0x0037;
constexpr std::uint16_t kCreatePalette = 0x00F7;
constexpr std::uint16_t kSetBkMode = 0x0102;
constexpr std::uint16_t kSetMapMode = 0x0103;
constexpr std::uint16_t kSetRop2 = 0x0104;
constexpr std::uint16_t kSetRelAbs = 0x0105;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSetStretchBltMode = 0x0107;
constexpr std::uint16_t kSetTextCharExtra = 0x0108;
constexpr std::uint16_t kRestoreDc = 0x0127;
constexpr std::uint16_t kInvertRegion = 0x012A;
constexpr std::uint16_t kPaintRegion = 0x012B;
constexpr std::uint16_t kSelectClipRegion = 0x012C;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kSetTextAlign = 0x012E;
constexpr std::uint16_t kResizePalette = 0x0139;
constexpr std::uint16_t kDibCreatePatternBrush = 0x0142;
constexpr std::uint16_t kSetLayout = 0x0149;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kCreatePatternBrush = 0x01F9;
constexpr std::uint16_t kSetBkColor = 0x0201;
constexpr std::uint16_t kSetTextColor = 0x0209;
constexpr std::uint16_t kSetTextJustification = 0x020A;
constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kSetViewportOrg = 0x020D;
constexpr std::uint16_t kSetViewportExt = 0x020E;
constexpr std::uint16_t kOffsetWindowOrg = 0x020F;
constexpr std::uint16_t kOffsetViewportOrg = 0x0211;
constexpr std::uint16_t kLineTo = 0x0213;
constexpr std::uint16_t kMoveTo = 0x0214;
constexpr std::uint16_t kOffsetClipRgn = 0x0220;
constexpr std::uint16_t kFillRegion = 0x0228;
constexpr std::uint16_t kSetMapperFlags = 0x0231;
constexpr std::uint16_t kSelectPalette = 0x0234;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kPolyline = 0x0325;
constexpr std::uint16_t kScaleWindowExt = 0x0410;
constexpr std::uint16_t kScaleViewportExt = 0x0412;
constexpr std::uint16_t kExcludeClipRect = 0x0415;
constexpr std::uint16_t kIntersectClipRect = 0x0416;
constexpr std::uint16_t kEllipse = 0x0418;
constexpr std::uint16_t kFloodFill = 0x0419;
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kSetPixel = 0x041F;
constexpr std::uint16_t kFrameRegion = 0x0429;
constexpr std::uint16_t kAnimatePalette = 0x0436;
constexpr std::uint16_t kTextOut = 0x0521;
constexpr std::uint16_t kPolyPolygon = 0x0538;
constexpr std::uint16_t kExtFloodFill = 0x0548;
constexpr std::uint16_t kRoundRect = 0x061C;
constexpr std::uint16_t kPatBlt = 0x061D;
constexpr std::uint16_t kEscape = 0x0626;
constexpr std::uint16_t kCreateRegion = 0x06FF;
constexpr std::uint16_t kArc = 0x0817;
constexpr std::uint16_t kPie = 0x081A;
constexpr std::uint16_t kChord = 0x0830;
constexpr std::uint16_t kBitBlt = 0x0922;
constexpr std::uint16_t kDibBitBlt = 0x0940;
constexpr std::uint16_t kExtTextOut = 0x0A32;
constexpr std::uint16_t kStretchBlt = 0x0B23;
constexpr std::uint16_t kDibStretchBlt = 0x0B41;
constexpr std::uint16_t kSetDibToDev = 0x0D33;
constexpr std::uint16_t kStretchDib = 0x0F43;
} // namespace fn

// Largest pattern of an old-style (device-dependent) pattern brush decoded.
constexpr int kMaxBitmap16PatternSide = 256;

QColor readColour(ByteCursor &c)
{
    const std::uint8_t r = c.u8();
    const std::uint8_t g = c.u8();
    const std::uint8_t b = c.u8();
    c.skip(1);
    return QColor(r, g, b);
}

// Two 16-bit values stored y first, as most WMF points are.
QPointF readPointYX(ByteCursor &c)
{
    const double y = c.i16();
    const double x = c.i16();
    return {x, y};
}

// A rectangle stored bottom, right, top, left.
QRectF readRectReversed(ByteCursor &c)
{
    const double bottom = c.i16();
    const double right = c.i16();
    const double top = c.i16();
    const double left = c.i16();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// `count` points stored x, y, where they lie in the record.
std::optional<MetafilePoints> readPoints(ByteCursor &c, std::size_t count)
{
    if (count > c.remaining() / 4)
        return std::nullopt;
    return MetafilePoints(*c.bytes(count * 4), count, 2);
}

MetafilePen readPen(ByteCursor &c)
{
    MetafilePen pen;
    pen.style = c.u16();
    pen.width = std::abs(double(c.i16()));
    c.skip(2); // the y of the width point is not used
    pen.colour = readColour(c);
    return pen;
}

MetafileBrush readLogBrush(ByteCursor &c)
{
    MetafileBrush brush;
    const std::uint16_t style = c.u16();
    brush.colour = readColour(c);
    brush.hatch = c.u16();
    brush.style = style == gdi::kBsNull || style == gdi::kBsHatched ? style : gdi::kBsSolid;
    return brush;
}

MetafileFont readFont(ByteCursor &c)
{
    MetafileFont font;
    font.height = c.i16();
    font.width = c.i16();
    font.escapement = c.i16();
    c.skip(2); // orientation
    font.weight = c.i16();
    font.italic = c.u8() != 0;
    font.underline = c.u8() != 0;
    font.strikeOut = c.u8() != 0;
    font.charSet = c.u8();
    c.skip(4); // precisions, quality, pitch and family
    if (!c.ok())
        return font;
    // The face name: at most 32 bytes, ended by a NUL or by the record.
    const std::size_t available = std::min<std::size_t>(32, c.remaining());
    const auto name = *c.bytes(available);
    const auto end = std::find(name.begin(), name.end(), std::uint8_t(0));
    font.face = decodeAnsiText(std::span(name.begin(), end), font.charSet, RecordIntegers()).text;
    return font;
}

// A Region object ([MS-WMF] 2.2.1.5): a header and scans of x pairs.
std::optional<MetafileRegion> readRegion(ByteCursor &c)
{
    c.skip(2 + 2 + 4 + 2); // next in chain, object type, object count, region size
    const std::uint16_t scanCount = c.u16();
    c.skip(2 + 8); // largest scan, bounding rectangle
    if (!c.ok())
        return std::nullopt;
    std::vector<QRect> rects;
    for (std::uint16_t s = 0; s < scanCount; ++s) {
        const std::uint16_t count = c.u16();
        const std::int16_t top = c.i16();
        const std::int16_t bottom = c.i16();
        if (!c.ok() || count / 2 > c.remaining() / 4)
            return std::nullopt;
        for (int i = 0; i < count / 2; ++i) {
            const std::int16_t left = c.i16();
            const std::int16_t right = c.i16();
            if (right > left && bottom > top && rects.size() < std::size_t(kMaxClipRects))
                rects.emplace_back(left, top, right - left, bottom - top);
        }
        c.skip(2); // the count again
        if (!c.ok())
            return std::nullopt;
    }
    return MetafileRegion{regionFromRects(rects)};
}

// A device-dependent Bitmap16 ([MS-WMF] 2.2.2.1), as old pattern brushes
// carry it; only monochrome patterns are decoded.
QImage readBitmap16Pattern(ByteCursor &c)
{
    c.skip(2); // type
    const std::int16_t width = c.i16();
    const std::int16_t height = c.i16();
    const std::int16_t widthBytes = c.i16();
    const std::uint8_t planes = c.u8();
    const std::uint8_t bitsPixel = c.u8();
    c.skip(4); // the bits pointer, unused in files
    if (!c.ok() || planes != 1 || bitsPixel != 1 || width <= 0 || height <= 0 ||
        width > kMaxBitmap16PatternSide || height > kMaxBitmap16PatternSide || widthBytes < (width + 7) / 8)
        return {};
    const auto bits = c.bytes(std::size_t(widthBytes) * std::size_t(height));
    if (!bits)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool set = ((*bits)[std::size_t(y) * widthBytes + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
            image.setPixel(x, y, set ? 0xffffffffu : 0xff000000u);
        }
    return image;
}

std::uint8_t ropIndex(std::uint32_t rop)
{
    return std::uint8_t(rop >> 16);
}

class WmfPlayer {
public:
    WmfPlayer(MetafileDevice &device) : d_(device) {}

    void play(std::uint16_t function, std::span<const std::uint8_t> params);

private:
    const MetafileObject *object(std::uint16_t index) const { return d_.objects().find(index); }
    const MetafileRegion *region(std::uint16_t index) const
    {
        const MetafileObject *o = object(index);
        return o ? std::get_if<MetafileRegion>(o) : nullptr;
    }
    const MetafileBrush *brush(std::uint16_t index) const
    {
        const MetafileObject *o = object(index);
        return o ? std::get_if<MetafileBrush>(o) : nullptr;
    }

    void textOut(ByteCursor &c);
    void extTextOut(ByteCursor &c);
    void dibBlit(std::uint16_t function, ByteCursor &c, std::span<const std::uint8_t> params);
    void create(MetafileObject object) { d_.objects().insert(std::move(object)); }

    MetafileDevice &d_;
};

void WmfPlayer::textOut(ByteCursor &c)
{
    const std::int16_t length = c.i16();
    if (!c.ok() || length <= 0)
        return;
    const auto string = c.bytes(std::size_t(length));
    c.skip(std::size_t(length) % 2); // the string is padded to whole words
    const QPointF at = readPointYX(c);
    if (!string || !c.ok())
        return;
    d_.text(at, decodeAnsiText(*string, d_.state().font.charSet, RecordIntegers()), 0, std::nullopt, false);
}

void WmfPlayer::extTextOut(ByteCursor &c)
{
    const QPointF at = readPointYX(c);
    const std::int16_t length = c.i16();
    const std::uint16_t options = c.u16();
    std::optional<QRectF> rect;
    if (options & (gdi::kEtoOpaque | gdi::kEtoClipped)) {
        const double left = c.i16();
        const double top = c.i16();
        const double right = c.i16();
        const double bottom = c.i16();
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    if (!c.ok() || length < 0)
        return;
    const auto string = c.bytes(std::size_t(length));
    if (!string)
        return;
    c.skip(std::size_t(length) % 2);
    RecordIntegers advances;
    // The spacing array is optional: present when the record has room for it.
    if (c.ok() && c.remaining() / 2 >= std::size_t(length) && length > 0)
        advances = RecordIntegers(*c.bytes(std::size_t(length) * 2), std::size_t(length), 2, true);
    d_.text(at, decodeAnsiText(*string, d_.state().font.charSet, advances), options, rect, false);
}

void WmfPlayer::dibBlit(std::uint16_t function, ByteCursor &c, std::span<const std::uint8_t> params)
{
    // Without a bitmap, the record size is (function >> 8) + 3 words and an
    // extra reserved word sits before the destination.
    const bool noBitmap = params.size() + 6 == std::size_t((function >> 8) + 3) * 2;
    const std::uint32_t rop = function == fn::kSetDibToDev ? 0x00CC0020u : c.u32();
    QRectF source;
    QRectF dest;
    bool bitsCall = false;
    bool paletteColours = false;
    switch (function) {
    case fn::kStretchDib: {
        paletteColours = c.u16() == gdi::kDibPalColors;
        const double sh = c.i16(), sw = c.i16(), sy = c.i16(), sx = c.i16();
        const double dh = c.i16(), dw = c.i16(), dy = c.i16(), dx = c.i16();
        source = QRectF(sx, sy, sw, sh);
        dest = QRectF(dx, dy, dw, dh);
        bitsCall = true;
        break;
    }
    case fn::kSetDibToDev: {
        paletteColours = c.u16() == gdi::kDibPalColors;
        c.skip(2 + 2); // scan count, start scan: the DIB is drawn whole
        const double sy = c.i16(), sx = c.i16(), h = c.i16(), w = c.i16();
        const double dy = c.i16(), dx = c.i16();
        source = QRectF(sx, sy, w, h);
        dest = QRectF(dx, dy, w, h);
        bitsCall = true;
        break;
    }
    case fn::kDibStretchBlt:
    case fn::kStretchBlt: {
        const double sh = c.i16(), sw = c.i16(), sy = c.i16(), sx = c.i16();
        if (noBitmap)
            c.skip(2);
        const double dh = c.i16(), dw = c.i16(), dy = c.i16(), dx = c.i16();
        source = QRectF(sx, sy, sw, sh);
        dest = QRectF(dx, dy, dw, dh);
        break;
    }
    default: { // DIBBITBLT, BITBLT
        const double sy = c.i16(), sx = c.i16();
        if (noBitmap)
            c.skip(2);
        const double h = c.i16(), w = c.i16(), dy = c.i16(), dx = c.i16();
        source = QRectF(sx, sy, w, h);
        dest = QRectF(dx, dy, w, h);
        break;
    }
    }
    if (!c.ok())
        return;
    if (noBitmap) {
        d_.blit(dest, QImage(), source, ropIndex(rop));
        return;
    }
    // The old BITBLT and STRETCHBLT carry a device-dependent bitmap: skipped.
    // Colour tables of palette indices need the logical palette: skipped too.
    if (function == fn::kBitBlt || function == fn::kStretchBlt || paletteColours)
        return;
    const MetafileDib dib = decodePackedMetafileDib(params.subspan(c.position()), d_.dibPixelBudget());
    if (dib.image.isNull())
        return;
    if (bitsCall)
        source = dibBitsSourceRect(dib, source.x(), source.y(), source.width(), source.height());
    d_.blit(dest, dib.image, source, ropIndex(rop));
}

void WmfPlayer::play(std::uint16_t function, std::span<const std::uint8_t> params)
{
    ByteCursor c(params);
    MetafileDcState &s = d_.state();
    switch (function) {
    case fn::kSaveDc:
        d_.saveState();
        break;
    case fn::kRestoreDc: {
        const std::int16_t index = c.i16();
        if (c.ok())
            d_.restoreState(index);
        break;
    }
    case fn::kSetBkColor: {
        const QColor colour = readColour(c);
        if (c.ok())
            s.bkColour = colour;
        break;
    }
    case fn::kSetTextColor: {
        const QColor colour = readColour(c);
        if (c.ok())
            s.textColour = colour;
        break;
    }
    case fn::kSetBkMode: {
        const std::uint16_t mode = c.u16();
        if (c.ok() && (mode == gdi::kTransparent || mode == gdi::kOpaque))
            s.bkMode = mode;
        break;
    }
    case fn::kSetMapMode: {
        const std::uint16_t mode = c.u16();
        if (c.ok())
            d_.setMapMode(mode);
        break;
    }
    case fn::kSetRop2: {
        const std::uint16_t rop = c.u16();
        if (c.ok() && rop >= 1 && rop <= 16)
            s.rop2 = rop;
        break;
    }
    case fn::kSetPolyFillMode: {
        const std::uint16_t mode = c.u16();
        if (c.ok() && (mode == gdi::kAlternate || mode == gdi::kWinding))
            s.polyFillMode = mode;
        break;
    }
    case fn::kSetTextCharExtra: {
        const std::int16_t extra = c.i16();
        if (c.ok())
            s.textCharExtra = extra;
        break;
    }
    case fn::kSetTextAlign: {
        const std::uint16_t align = c.u16();
        if (c.ok())
            s.textAlign = align;
        break;
    }
    case fn::kSetWindowOrg: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.setWindowOrg(p);
        break;
    }
    case fn::kSetWindowExt: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.setWindowExt(p.x(), p.y());
        break;
    }
    case fn::kSetViewportOrg: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.setViewportOrg(p);
        break;
    }
    case fn::kSetViewportExt: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.setViewportExt(p.x(), p.y());
        break;
    }
    case fn::kOffsetWindowOrg: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.setWindowOrg(s.mapping.windowOrg + p);
        break;
    }
    case fn::kOffsetViewportOrg: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.setViewportOrg(s.mapping.viewportOrg + p);
        break;
    }
    case fn::kScaleWindowExt:
    case fn::kScaleViewportExt: {
        const double yDenom = c.i16(), yNum = c.i16(), xDenom = c.i16(), xNum = c.i16();
        if (!c.ok())
            break;
        if (function == fn::kScaleWindowExt)
            scaleWindowExt(s.mapping, xNum, xDenom, yNum, yDenom, d_.devicePixelsPerMm());
        else
            scaleViewportExt(s.mapping, xNum, xDenom, yNum, yDenom, d_.devicePixelsPerMm());
        break;
    }
    case fn::kMoveTo: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.moveTo(p);
        break;
    }
    case fn::kLineTo: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.lineTo(p);
        break;
    }
    case fn::kRectangle:
    case fn::kEllipse: {
        const QRectF box = readRectReversed(c);
        if (!c.ok())
            break;
        if (function == fn::kRectangle)
            d_.rectangle(box);
        else
            d_.ellipse(box);
        break;
    }
    case fn::kRoundRect: {
        const double h = c.i16();
        const double w = c.i16();
        const QRectF box = readRectReversed(c);
        if (c.ok())
            d_.roundRect(box, QSizeF(w, h));
        break;
    }
    case fn::kArc:
    case fn::kPie:
    case fn::kChord: {
        const QPointF end = readPointYX(c);
        const QPointF start = readPointYX(c);
        const QRectF box = readRectReversed(c);
        if (!c.ok())
            break;
        const auto kind = function == fn::kArc   ? MetafileDevice::ArcKind::Arc
                          : function == fn::kPie ? MetafileDevice::ArcKind::Pie
                                                 : MetafileDevice::ArcKind::Chord;
        d_.arc(box, start, end, kind);
        break;
    }
    case fn::kPolygon:
    case fn::kPolyline: {
        const std::int16_t count = c.i16();
        if (!c.ok() || count < 0)
            break;
        const auto points = readPoints(c, std::size_t(count));
        if (!points)
            break;
        if (function == fn::kPolygon)
            d_.polygon(*points);
        else
            d_.polyline(*points);
        break;
    }
    case fn::kPolyPolygon: {
        const std::uint16_t polygons = c.u16();
        if (!c.ok() || polygons > c.remaining() / 2)
            break;
        const RecordIntegers counts(*c.bytes(std::size_t(polygons) * 2), polygons, 2, false);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < counts.size(); ++i)
            total += std::uint64_t(counts[i]);
        const auto points = readPoints(c, std::size_t(total));
        if (!points)
            break;
        d_.polyPolygon(*points, counts);
        break;
    }
    case fn::kSetPixel: {
        const QColor colour = readColour(c);
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.setPixel(p, colour);
        break;
    }
    case fn::kPatBlt: {
        const std::uint32_t rop = c.u32();
        const double h = c.i16(), w = c.i16(), y = c.i16(), x = c.i16();
        if (c.ok())
            d_.blit(QRectF(x, y, w, h), QImage(), QRectF(), ropIndex(rop));
        break;
    }
    case fn::kTextOut:
        textOut(c);
        break;
    case fn::kExtTextOut:
        extTextOut(c);
        break;
    case fn::kBitBlt:
    case fn::kStretchBlt:
    case fn::kDibBitBlt:
    case fn::kDibStretchBlt:
    case fn::kStretchDib:
    case fn::kSetDibToDev:
        dibBlit(function, c, params);
        break;
    case fn::kExcludeClipRect:
    case fn::kIntersectClipRect: {
        const QRectF box = readRectReversed(c);
        if (!c.ok())
            break;
        if (function == fn::kExcludeClipRect)
            d_.excludeClipRect(box);
        else
            d_.intersectClipRect(box);
        break;
    }
    case fn::kOffsetClipRgn: {
        const QPointF p = readPointYX(c);
        if (c.ok())
            d_.offsetClip(p);
        break;
    }
    case fn::kSelectClipRegion: {
        const std::uint16_t index = c.u16();
        if (!c.ok())
            break;
        if (const MetafileRegion *r = region(index))
            d_.selectClipLogicalRegion(r->region);
        else
            d_.resetClip();
        break;
    }
    case fn::kFillRegion: {
        const std::uint16_t regionIndex = c.u16();
        const std::uint16_t brushIndex = c.u16();
        const MetafileRegion *r = region(regionIndex);
        const MetafileBrush *b = brush(brushIndex);
        if (c.ok() && r && b)
            d_.fillRegion(r->region, *b, true);
        break;
    }
    case fn::kFrameRegion: {
        const std::uint16_t regionIndex = c.u16();
        const std::uint16_t brushIndex = c.u16();
        const double h = c.i16();
        const double w = c.i16();
        const MetafileRegion *r = region(regionIndex);
        const MetafileBrush *b = brush(brushIndex);
        if (c.ok() && r && b)
            d_.frameRegion(r->region, *b, QSizeF(w, h), true);
        break;
    }
    case fn::kPaintRegion:
    case fn::kInvertRegion: {
        const MetafileRegion *r = region(c.u16());
        if (!c.ok() || !r)
            break;
        if (function == fn::kPaintRegion)
            d_.fillRegion(r->region, s.brush, true);
        else
            d_.invertRegion(r->region, true);
        break;
    }
    case fn::kSelectObject: {
        const MetafileObject *o = object(c.u16());
        if (c.ok() && o)
            d_.selectObject(*o);
        break;
    }
    case fn::kDeleteObject: {
        const std::uint16_t index = c.u16();
        if (c.ok())
            d_.objects().remove(index);
        break;
    }
    // Every creation takes a slot, even one whose record is too short to
    // read: slots are numbered by creation order.
    case fn::kCreatePenIndirect: {
        const MetafilePen pen = readPen(c);
        create(c.ok() ? MetafileObject(pen) : MetafileObject(MetafilePlaceholder{}));
        break;
    }
    case fn::kCreateBrushIndirect: {
        const MetafileBrush b = readLogBrush(c);
        create(c.ok() ? MetafileObject(b) : MetafileObject(MetafilePlaceholder{}));
        break;
    }
    case fn::kCreateFontIndirect: {
        const MetafileFont font = readFont(c);
        create(c.ok() ? MetafileObject(font) : MetafileObject(MetafilePlaceholder{}));
        break;
    }
    case fn::kDibCreatePatternBrush: {
        c.skip(2); // style
        const bool paletteColours = c.u16() == gdi::kDibPalColors;
        MetafileBrush b;
        b.style = gdi::kBsDibPatternPt;
        b.colour = Qt::black;
        if (c.ok() && !paletteColours)
            b.pattern = decodePackedMetafileDib(params.subspan(c.position()), d_.dibPixelBudget()).image;
        if (b.pattern.isNull())
            b.style = gdi::kBsSolid;
        create(b);
        break;
    }
    case fn::kCreatePatternBrush: {
        MetafileBrush b;
        b.style = gdi::kBsPattern;
        b.colour = Qt::black;
        b.pattern = readBitmap16Pattern(c);
        if (b.pattern.isNull())
            b.style = gdi::kBsSolid;
        create(b);
        break;
    }
    case fn::kCreateRegion: {
        auto r = readRegion(c);
        create(r ? MetafileObject(std::move(*r)) : MetafileObject(MetafilePlaceholder{}));
        break;
    }
    case fn::kCreatePalette:
        create(MetafilePlaceholder{});
        break;
    case fn::kEscape:           // never executed
    case fn::kRealizePalette:
    case fn::kSetPalEntries:
    case fn::kSelectPalette:
    case fn::kResizePalette:
    case fn::kAnimatePalette:
    case fn::kSetRelAbs:
    case fn::kSetStretchBltMode:
    case fn::kSetTextJustification:
    case fn::kSetMapperFlags:
    case fn::kSetLayout:
    case fn::kFloodFill:        // needs the device's pixels: not replayed
    case fn::kExtFloodFill:
    default:
        break;
    }
}

} // namespace

void playWmf(const MetafileScript &script, MetafileDevice &device)
{
    WmfPlayer player(device);
    MetafileRecords records = script.records();
    while (const auto record = records.next()) {
        if (device.exhausted())
            break;
        player.play(std::uint16_t(record->type), record->bytes.subspan(6));
    }
}
