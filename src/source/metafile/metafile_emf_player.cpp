// EMF records ([MS-EMF] 2.3): a 32-bit type, a 32-bit size in bytes, then
// the fields; offsets inside a record count from the record's start.
#include "source/metafile/metafile_emf_player.h"

#include "source/byte_cursor.h"
#include "source/metafile/metafile_device.h"
#include "source/metafile/metafile_dib.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_text.h"

#include <bit>
#include <vector>

namespace {

namespace emr {
constexpr std::uint32_t kPolyBezier = 2;
constexpr std::uint32_t kPolygon = 3;
constexpr std::uint32_t kPolyline = 4;
constexpr std::uint32_t kPolyBezierTo = 5;
constexpr std::uint32_t kPolylineTo = 6;
constexpr std::uint32_t kPolyPolyline = 7;
constexpr std::uint32_t kPolyPolygon = 8;
constexpr std::uint32_t kSetWindowExtEx = 9;
constexpr std::uint32_t kSetWindowOrgEx = 10;
constexpr std::uint32_t kSetViewportExtEx = 11;
constexpr std::uint32_t kSetViewportOrgEx = 12;
constexpr std::uint32_t kSetPixelV = 15;
constexpr std::uint32_t kSetMapMode = 17;
constexpr std::uint32_t kSetBkMode = 18;
constexpr std::uint32_t kSetPolyFillMode = 19;
constexpr std::uint32_t kSetRop2 = 20;
constexpr std::uint32_t kSetTextAlign = 22;
constexpr std::uint32_t kSetTextColor = 24;
constexpr std::uint32_t kSetBkColor = 25;
constexpr std::uint32_t kOffsetClipRgn = 26;
constexpr std::uint32_t kMoveToEx = 27;
constexpr std::uint32_t kExcludeClipRect = 29;
constexpr std::uint32_t kIntersectClipRect = 30;
constexpr std::uint32_t kScaleViewportExtEx = 31;
constexpr std::uint32_t kScaleWindowExtEx = 32;
constexpr std::uint32_t kSaveDc = 33;
constexpr std::uint32_t kRestoreDc = 34;
constexpr std::uint32_t kSetWorldTransform = 35;
constexpr std::uint32_t kModifyWorldTransform = 36;
constexpr std::uint32_t kSelectObject = 37;
constexpr std::uint32_t kCreatePen = 38;
constexpr std::uint32_t kCreateBrushIndirect = 39;
constexpr std::uint32_t kDeleteObject = 40;
constexpr std::uint32_t kAngleArc = 41;
constexpr std::uint32_t kEllipse = 42;
constexpr std::uint32_t kRectangle = 43;
constexpr std::uint32_t kRoundRect = 44;
constexpr std::uint32_t kArc = 45;
constexpr std::uint32_t kChord = 46;
constexpr std::uint32_t kPie = 47;
constexpr std::uint32_t kCreatePalette = 49;
constexpr std::uint32_t kLineTo = 54;
constexpr std::uint32_t kArcTo = 55;
constexpr std::uint32_t kPolyDraw = 56;
constexpr std::uint32_t kSetArcDirection = 57;
constexpr std::uint32_t kBeginPath = 59;
constexpr std::uint32_t kEndPath = 60;
constexpr std::uint32_t kCloseFigure = 61;
constexpr std::uint32_t kFillPath = 62;
constexpr std::uint32_t kStrokeAndFillPath = 63;
constexpr std::uint32_t kStrokePath = 64;
constexpr std::uint32_t kFlattenPath = 65;
constexpr std::uint32_t kWidenPath = 66;
constexpr std::uint32_t kSelectClipPath = 67;
constexpr std::uint32_t kAbortPath = 68;
constexpr std::uint32_t kFillRgn = 71;
constexpr std::uint32_t kFrameRgn = 72;
constexpr std::uint32_t kInvertRgn = 73;
constexpr std::uint32_t kPaintRgn = 74;
constexpr std::uint32_t kExtSelectClipRgn = 75;
constexpr std::uint32_t kBitBlt = 76;
constexpr std::uint32_t kStretchBlt = 77;
constexpr std::uint32_t kSetDiBitsToDevice = 80;
constexpr std::uint32_t kStretchDiBits = 81;
constexpr std::uint32_t kExtCreateFontIndirectW = 82;
constexpr std::uint32_t kExtTextOutA = 83;
constexpr std::uint32_t kExtTextOutW = 84;
constexpr std::uint32_t kPolyBezier16 = 85;
constexpr std::uint32_t kPolygon16 = 86;
constexpr std::uint32_t kPolyline16 = 87;
constexpr std::uint32_t kPolyBezierTo16 = 88;
constexpr std::uint32_t kPolylineTo16 = 89;
constexpr std::uint32_t kPolyPolyline16 = 90;
constexpr std::uint32_t kPolyPolygon16 = 91;
constexpr std::uint32_t kPolyDraw16 = 92;
constexpr std::uint32_t kCreateMonoBrush = 93;
constexpr std::uint32_t kCreateDibPatternBrushPt = 94;
constexpr std::uint32_t kExtCreatePen = 95;
constexpr std::uint32_t kAlphaBlend = 114;
constexpr std::uint32_t kTransparentBlt = 116;
constexpr std::uint32_t kGradientFill = 118;
} // namespace emr

constexpr std::size_t kRecordHeaderBytes = 8;
constexpr std::size_t kBoundsBytes = 16;
constexpr std::uint32_t kRgnDataHeaderBytes = 32;
constexpr std::uint32_t kNoRectOption = 0x0100; // ETO_NO_RECT: the text record has no rectangle

QColor readColour(ByteCursor &c)
{
    const std::uint8_t r = c.u8();
    const std::uint8_t g = c.u8();
    const std::uint8_t b = c.u8();
    c.skip(1);
    return QColor(r, g, b);
}

QPointF readPointL(ByteCursor &c)
{
    const double x = c.i32();
    const double y = c.i32();
    return {x, y};
}

QRectF readRectL(ByteCursor &c)
{
    const double left = c.i32();
    const double top = c.i32();
    const double right = c.i32();
    const double bottom = c.i32();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

float readFloat(ByteCursor &c)
{
    return std::bit_cast<float>(c.u32());
}

QTransform readXform(ByteCursor &c)
{
    const double m11 = readFloat(c), m12 = readFloat(c), m21 = readFloat(c), m22 = readFloat(c);
    const double dx = readFloat(c), dy = readFloat(c);
    return QTransform(m11, m12, m21, m22, dx, dy);
}

// `count` points, 32-bit or 16-bit, where they lie in the record.
std::optional<MetafilePoints> readPoints(ByteCursor &c, std::uint64_t count, bool small)
{
    const std::size_t pointBytes = small ? 4 : 8;
    if (count > c.remaining() / pointBytes)
        return std::nullopt;
    const auto bytes = c.bytes(std::size_t(count) * pointBytes);
    return MetafilePoints(*bytes, std::size_t(count), small ? 2 : 4);
}

// RGNDATA: a 32-byte header with the rectangle count, then the rectangles in
// device units.
std::optional<QRegion> readRegionData(std::span<const std::uint8_t> data)
{
    ByteCursor c(data);
    const std::uint32_t headerBytes = c.u32();
    c.skip(4); // type
    const std::uint32_t count = c.u32();
    c.skip(4 + 16); // size, bounds
    if (!c.ok() || headerBytes < kRgnDataHeaderBytes || headerBytes > data.size())
        return std::nullopt;
    c = ByteCursor(data.subspan(headerBytes));
    if (count > c.remaining() / 16)
        return std::nullopt;
    std::vector<QRect> rects;
    for (std::uint32_t i = 0; i < count && rects.size() < std::size_t(kMaxClipRects); ++i) {
        const std::int64_t left = c.i32(), top = c.i32(), right = c.i32(), bottom = c.i32();
        const auto limit = std::int64_t(kMaxDeviceCoordinate);
        if (right <= left || bottom <= top || left < -limit || top < -limit || right > limit || bottom > limit)
            continue;
        rects.emplace_back(int(left), int(top), int(right - left), int(bottom - top));
    }
    return regionFromRects(rects);
}

std::uint8_t ropIndex(std::uint32_t rop)
{
    return std::uint8_t(rop >> 16);
}

class EmfPlayer {
public:
    explicit EmfPlayer(MetafileDevice &device) : d_(device) {}

    void play(std::uint32_t type, std::span<const std::uint8_t> record);

private:
    const MetafileBrush *brush(std::uint32_t index) const
    {
        const MetafileObject *o = d_.objects().find(index);
        return o ? std::get_if<MetafileBrush>(o) : nullptr;
    }
    void create(std::uint32_t index, MetafileObject object)
    {
        // Index 0 names the metafile itself and is never an object.
        if (index != 0)
            d_.objects().put(index, std::move(object));
    }

    void poly(std::uint32_t type, ByteCursor &c);
    void polyPoly(std::uint32_t type, ByteCursor &c);
    void polyDraw(bool small, ByteCursor &c);
    void text(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record);
    void bitBlt(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record);
    void dibBits(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record);
    void region(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record);
    MetafileBrush patternBrush(ByteCursor &c, std::span<const std::uint8_t> record);
    void extCreatePen(ByteCursor &c);
    void gradientFill(ByteCursor &c);
    void extCreateFont(ByteCursor &c);

    MetafileDevice &d_;
};

void EmfPlayer::poly(std::uint32_t type, ByteCursor &c)
{
    const bool small = type >= emr::kPolyBezier16;
    c.skip(kBoundsBytes);
    const std::uint32_t count = c.u32();
    if (!c.ok())
        return;
    const auto points = readPoints(c, count, small);
    if (!points)
        return;
    switch (small ? type - emr::kPolyBezier16 + emr::kPolyBezier : type) {
    case emr::kPolyBezier: d_.polyBezier(*points); break;
    case emr::kPolygon: d_.polygon(*points); break;
    case emr::kPolyline: d_.polyline(*points); break;
    case emr::kPolyBezierTo: d_.polyBezierTo(*points); break;
    case emr::kPolylineTo: d_.polylineTo(*points); break;
    default: break;
    }
}

void EmfPlayer::polyPoly(std::uint32_t type, ByteCursor &c)
{
    const bool small = type == emr::kPolyPolyline16 || type == emr::kPolyPolygon16;
    c.skip(kBoundsBytes);
    const std::uint32_t polygons = c.u32();
    const std::uint32_t total = c.u32();
    if (!c.ok() || polygons > c.remaining() / 4)
        return;
    const RecordIntegers counts(*c.bytes(std::size_t(polygons) * 4), polygons, 4, false);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        sum += std::uint64_t(counts[i]);
    if (sum > total)
        return;
    const auto points = readPoints(c, total, small);
    if (!points)
        return;
    if (type == emr::kPolyPolygon || type == emr::kPolyPolygon16)
        d_.polyPolygon(*points, counts);
    else
        d_.polyPolyline(*points, counts);
}

void EmfPlayer::polyDraw(bool small, ByteCursor &c)
{
    constexpr std::uint8_t kCloseFigure = 0x01;
    constexpr std::uint8_t kLineTo = 0x02;
    constexpr std::uint8_t kBezierTo = 0x04;
    constexpr std::uint8_t kMoveTo = 0x06;
    c.skip(kBoundsBytes);
    const std::uint32_t count = c.u32();
    if (!c.ok())
        return;
    const auto points = readPoints(c, count, small);
    if (!points)
        return;
    const auto types = c.bytes(count);
    if (!types)
        return;
    QPointF figureStart = d_.state().position;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t t = (*types)[i];
        const QPointF p = (*points)[i];
        switch (t & ~kCloseFigure) {
        case kMoveTo:
            d_.moveTo(p);
            figureStart = p;
            break;
        case kLineTo:
            d_.lineTo(p);
            break;
        case kBezierTo:
            if (i + 2 < count) {
                d_.polyBezierTo(points->mid(i, 3));
                i += 2;
            }
            break;
        default:
            break;
        }
        if (t & kCloseFigure) {
            d_.lineTo(figureStart);
            d_.closeFigure();
        }
    }
}

void EmfPlayer::text(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record)
{
    c.skip(kBoundsBytes);
    const std::uint32_t graphicsMode = c.u32();
    c.skip(8); // scales, unused
    const QPointF reference = readPointL(c);
    const std::uint32_t chars = c.u32();
    const std::uint32_t offString = c.u32();
    const std::uint32_t options = c.u32();
    std::optional<QRectF> rect;
    if (!(options & kNoRectOption))
        rect = readRectL(c);
    const std::uint32_t offDx = c.u32();
    if (!c.ok())
        return;
    const bool wide = type == emr::kExtTextOutW;
    const auto string = byteSlice(record, offString, std::uint64_t(chars) * (wide ? 2 : 1));
    if (!string)
        return;
    // Spacing: one advance per character, or (ETO_PDY) an x and a y for each.
    RecordIntegers advances;
    const std::uint64_t perChar = (options & gdi::kEtoPdy) ? 2 : 1;
    if (offDx != 0 && chars > 0)
        if (const auto dx = byteSlice(record, offDx, std::uint64_t(chars) * perChar * 4))
            advances = RecordIntegers(*dx, chars, 4, true, int(perChar * 4));
    MetafileTextRun run;
    // Glyph indices name glyphs of the recording font, not characters.
    if (!(options & gdi::kEtoGlyphIndex))
        run = wide ? decodeUtf16Text(*string, advances) : decodeAnsiText(*string, d_.state().font.charSet, advances);
    d_.text(reference, run, options, rect, graphicsMode == gdi::kGmAdvanced);
}

// BITBLT, STRETCHBLT, ALPHABLEND and TRANSPARENTBLT share one layout; the
// last three add the source extent.
void EmfPlayer::bitBlt(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record)
{
    c.skip(kBoundsBytes);
    const double xDest = c.i32(), yDest = c.i32(), cxDest = c.i32(), cyDest = c.i32();
    const std::uint32_t rop = c.u32();
    const double xSrc = c.i32(), ySrc = c.i32();
    c.skip(24 + 4); // source transform (a memory device's, normally identity), its background colour
    const std::uint32_t usage = c.u32();
    const std::uint32_t offBmi = c.u32(), cbBmi = c.u32(), offBits = c.u32(), cbBits = c.u32();
    double cxSrc = cxDest;
    double cySrc = cyDest;
    if (type != emr::kBitBlt) {
        cxSrc = c.i32();
        cySrc = c.i32();
    }
    if (!c.ok())
        return;
    const QRectF dest(xDest, yDest, cxDest, cyDest);
    const QRectF source(xSrc, ySrc, cxSrc, cySrc);
    if (cbBmi == 0) {
        if (type == emr::kBitBlt || type == emr::kStretchBlt)
            d_.blit(dest, QImage(), source, ropIndex(rop));
        return;
    }
    if (usage == gdi::kDibPalColors)
        return; // palette indices need the logical palette
    const auto info = byteSlice(record, offBmi, cbBmi);
    const auto bits = byteSlice(record, offBits, cbBits);
    if (!info || !bits)
        return;
    if (type == emr::kAlphaBlend) {
        // The operation field is a BLENDFUNCTION: op, flags, constant alpha,
        // format (AC_SRC_ALPHA: the source has premultiplied alpha).
        const double constantAlpha = ((rop >> 16) & 0xFF) / 255.0;
        const bool sourceAlpha = ((rop >> 24) & 0x01) != 0;
        QImage image = decodeMetafileDib(*info, *bits, d_.dibPixelBudget(), sourceAlpha).image;
        if (image.isNull())
            return;
        if (sourceAlpha) {
            image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
            // Keep every channel at most its alpha, as premultiplied data must be.
            for (int y = 0; y < image.height(); ++y) {
                auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int a = qAlpha(row[x]);
                    row[x] = qRgba(std::min(qRed(row[x]), a), std::min(qGreen(row[x]), a),
                                   std::min(qBlue(row[x]), a), a);
                }
            }
        }
        d_.blit(dest, image, source, gdi::kRopSrcCopy, constantAlpha);
        return;
    }
    QImage image = decodeMetafileDib(*info, *bits, d_.dibPixelBudget()).image;
    if (image.isNull())
        return;
    if (type == emr::kTransparentBlt) {
        // The operation field holds the colour that stays transparent.
        const QRgb key = qRgb(rop & 0xFF, (rop >> 8) & 0xFF, (rop >> 16) & 0xFF);
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    row[x] = 0;
        }
        d_.blit(dest, image, source, gdi::kRopSrcCopy);
        return;
    }
    d_.blit(dest, image, source, ropIndex(rop));
}

// STRETCHDIBITS and SETDIBITSTODEVICE: source y counts from a bottom-up DIB's
// last row.
void EmfPlayer::dibBits(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record)
{
    c.skip(kBoundsBytes);
    const double xDest = c.i32(), yDest = c.i32(), xSrc = c.i32(), ySrc = c.i32();
    const double cxSrc = c.i32(), cySrc = c.i32();
    const std::uint32_t offBmi = c.u32(), cbBmi = c.u32(), offBits = c.u32(), cbBits = c.u32();
    const std::uint32_t usage = c.u32();
    std::uint32_t rop = 0x00CC0020u; // SRCCOPY
    double cxDest = cxSrc;
    double cyDest = cySrc;
    if (type == emr::kStretchDiBits) {
        rop = c.u32();
        cxDest = c.i32();
        cyDest = c.i32();
    } else {
        c.skip(8); // start scan and scan count: the DIB is drawn whole
    }
    if (!c.ok())
        return;
    const QRectF dest(xDest, yDest, cxDest, cyDest);
    if (cbBmi == 0 || cbBits == 0) {
        d_.blit(dest, QImage(), QRectF(), ropIndex(rop));
        return;
    }
    if (usage == gdi::kDibPalColors)
        return;
    const auto info = byteSlice(record, offBmi, cbBmi);
    const auto bits = byteSlice(record, offBits, cbBits);
    if (!info || !bits)
        return;
    const MetafileDib dib = decodeMetafileDib(*info, *bits, d_.dibPixelBudget());
    if (dib.image.isNull())
        return;
    d_.blit(dest, dib.image, dibBitsSourceRect(dib, xSrc, ySrc, cxSrc, cySrc), ropIndex(rop));
}

void EmfPlayer::region(std::uint32_t type, ByteCursor &c, std::span<const std::uint8_t> record)
{
    if (type == emr::kExtSelectClipRgn) {
        const std::uint32_t size = c.u32();
        const std::uint32_t mode = c.u32();
        if (!c.ok())
            return;
        // RGN_COPY without data goes back to no clipping.
        if (size == 0) {
            if (mode == gdi::kRgnCopy)
                d_.resetClip();
            return;
        }
        const auto data = byteSlice(record, c.position() + kRecordHeaderBytes, size);
        if (!data)
            return;
        if (const auto r = readRegionData(*data))
            d_.selectClipRegion(*r, int(mode));
        return;
    }
    c.skip(kBoundsBytes);
    const std::uint32_t size = c.u32();
    std::uint32_t brushIndex = 0;
    QSizeF stroke;
    if (type == emr::kFillRgn || type == emr::kFrameRgn)
        brushIndex = c.u32();
    if (type == emr::kFrameRgn) {
        const double w = c.i32();
        const double h = c.i32();
        stroke = QSizeF(w, h);
    }
    if (!c.ok())
        return;
    const auto data = byteSlice(record, c.position() + kRecordHeaderBytes, size);
    if (!data)
        return;
    const auto r = readRegionData(*data);
    if (!r)
        return;
    switch (type) {
    case emr::kFillRgn:
        if (const MetafileBrush *b = brush(brushIndex))
            d_.fillRegion(*r, *b, false);
        break;
    case emr::kFrameRgn:
        if (const MetafileBrush *b = brush(brushIndex))
            d_.frameRegion(*r, *b, stroke, false);
        break;
    case emr::kPaintRgn: d_.fillRegion(*r, d_.state().brush, false); break;
    default: d_.invertRegion(*r, false); break;
    }
}

MetafileBrush EmfPlayer::patternBrush(ByteCursor &c, std::span<const std::uint8_t> record)
{
    const std::uint32_t usage = c.u32();
    const std::uint32_t offBmi = c.u32(), cbBmi = c.u32(), offBits = c.u32(), cbBits = c.u32();
    MetafileBrush brush;
    brush.colour = Qt::black;
    if (!c.ok() || usage == gdi::kDibPalColors)
        return brush;
    const auto info = byteSlice(record, offBmi, cbBmi);
    const auto bits = byteSlice(record, offBits, cbBits);
    if (!info || !bits)
        return brush;
    brush.pattern = decodeMetafileDib(*info, *bits, d_.dibPixelBudget()).image;
    if (!brush.pattern.isNull())
        brush.style = gdi::kBsDibPatternPt;
    return brush;
}

void EmfPlayer::extCreatePen(ByteCursor &c)
{
    const std::uint32_t index = c.u32();
    c.skip(16); // a pattern bitmap for DIB-pattern pens: drawn with the colour
    MetafilePen pen;
    pen.style = c.u32();
    pen.width = c.u32();
    const std::uint32_t brushStyle = c.u32();
    pen.colour = readColour(c);
    if (!c.ok())
        return;
    if (brushStyle == gdi::kBsNull)
        pen.style = (pen.style & ~gdi::kPsStyleMask) | gdi::kPsNull;
    // A cosmetic pen is one pixel wide whatever the width field says.
    if (!(pen.style & gdi::kPsGeometric))
        pen.width = 0;
    create(index, pen);
}

void EmfPlayer::extCreateFont(ByteCursor &c)
{
    const std::uint32_t index = c.u32();
    MetafileFont font;
    font.height = c.i32();
    font.width = c.i32();
    font.escapement = c.i32();
    c.skip(4); // orientation
    font.weight = c.i32();
    font.italic = c.u8() != 0;
    font.underline = c.u8() != 0;
    font.strikeOut = c.u8() != 0;
    font.charSet = c.u8();
    c.skip(4); // precisions, quality, pitch and family
    const auto name = c.bytes(64);
    if (!c.ok() || !name)
        return;
    std::size_t length = 0;
    while (length < 32 && ((*name)[2 * length] | (*name)[2 * length + 1]) != 0)
        ++length;
    font.face = decodeUtf16Text(name->first(2 * length), RecordIntegers()).text;
    create(index, font);
}

// TRIVERTEX: x, y, then 16-bit red, green, blue and alpha; the objects
// name vertices by index: two for a rectangle, three for a triangle.
void EmfPlayer::gradientFill(ByteCursor &c)
{
    // Mode 0 shades rectangles left to right, 1 top to bottom.
    constexpr std::uint32_t kRectV = 1;
    constexpr std::uint32_t kTriangle = 2;
    constexpr std::size_t kVertexBytes = 16;
    c.skip(kBoundsBytes);
    const std::uint32_t vertexCount = c.u32();
    const std::uint32_t objectCount = c.u32();
    const std::uint32_t mode = c.u32();
    const std::size_t indices = mode == kTriangle ? 3 : 2;
    if (!c.ok() || mode > kTriangle || vertexCount > c.remaining() / kVertexBytes)
        return;
    struct Vertex {
        QPointF at;
        QColor colour;
    };
    std::vector<Vertex> vertices(vertexCount);
    for (Vertex &v : vertices) {
        v.at = readPointL(c);
        const int r = c.u16() >> 8, g = c.u16() >> 8, b = c.u16() >> 8;
        c.skip(2); // alpha: GDI draws the colours opaque
        v.colour = QColor(r, g, b);
    }
    if (objectCount > c.remaining() / (4 * indices))
        return;
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        std::uint32_t corner[3] = {};
        for (std::size_t k = 0; k < indices; ++k)
            corner[k] = c.u32();
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || (indices == 3 && corner[2] >= vertexCount))
            continue;
        const Vertex &a = vertices[corner[0]];
        const Vertex &b = vertices[corner[1]];
        if (mode == kTriangle) {
            const Vertex &d = vertices[corner[2]];
            const QColor mean((a.colour.red() + b.colour.red() + d.colour.red()) / 3,
                              (a.colour.green() + b.colour.green() + d.colour.green()) / 3,
                              (a.colour.blue() + b.colour.blue() + d.colour.blue()) / 3);
            d_.gradientTriangle(QPolygonF({a.at, b.at, d.at}), mean);
        } else {
            d_.gradientRect(QRectF(a.at, b.at), a.colour, b.colour, mode == kRectV);
        }
    }
}

void EmfPlayer::play(std::uint32_t type, std::span<const std::uint8_t> record)
{
    ByteCursor c(record.subspan(kRecordHeaderBytes));
    MetafileDcState &s = d_.state();
    switch (type) {
    case emr::kPolyBezier:
    case emr::kPolygon:
    case emr::kPolyline:
    case emr::kPolyBezierTo:
    case emr::kPolylineTo:
    case emr::kPolyBezier16:
    case emr::kPolygon16:
    case emr::kPolyline16:
    case emr::kPolyBezierTo16:
    case emr::kPolylineTo16:
        poly(type, c);
        break;
    case emr::kPolyPolyline:
    case emr::kPolyPolygon:
    case emr::kPolyPolyline16:
    case emr::kPolyPolygon16:
        polyPoly(type, c);
        break;
    case emr::kPolyDraw:
    case emr::kPolyDraw16:
        polyDraw(type == emr::kPolyDraw16, c);
        break;
    case emr::kSetWindowExtEx:
    case emr::kSetViewportExtEx: {
        const QPointF e = readPointL(c);
        if (!c.ok())
            break;
        if (type == emr::kSetWindowExtEx)
            d_.setWindowExt(e.x(), e.y());
        else
            d_.setViewportExt(e.x(), e.y());
        break;
    }
    case emr::kSetWindowOrgEx:
    case emr::kSetViewportOrgEx: {
        const QPointF p = readPointL(c);
        if (!c.ok())
            break;
        if (type == emr::kSetWindowOrgEx)
            d_.setWindowOrg(p);
        else
            d_.setViewportOrg(p);
        break;
    }
    case emr::kScaleViewportExtEx:
    case emr::kScaleWindowExtEx: {
        const double xNum = c.i32(), xDenom = c.i32(), yNum = c.i32(), yDenom = c.i32();
        if (!c.ok())
            break;
        if (type == emr::kScaleWindowExtEx)
            scaleWindowExt(s.mapping, xNum, xDenom, yNum, yDenom, d_.devicePixelsPerMm());
        else
            scaleViewportExt(s.mapping, xNum, xDenom, yNum, yDenom, d_.devicePixelsPerMm());
        break;
    }
    case emr::kSetPixelV: {
        const QPointF p = readPointL(c);
        const QColor colour = readColour(c);
        if (c.ok())
            d_.setPixel(p, colour);
        break;
    }
    case emr::kSetMapMode: {
        const std::uint32_t mode = c.u32();
        if (c.ok())
            d_.setMapMode(int(std::min<std::uint32_t>(mode, 0xFFFF)));
        break;
    }
    case emr::kSetBkMode: {
        const std::uint32_t mode = c.u32();
        if (c.ok() && (mode == gdi::kTransparent || mode == gdi::kOpaque))
            s.bkMode = int(mode);
        break;
    }
    case emr::kSetPolyFillMode: {
        const std::uint32_t mode = c.u32();
        if (c.ok() && (mode == gdi::kAlternate || mode == gdi::kWinding))
            s.polyFillMode = int(mode);
        break;
    }
    case emr::kSetRop2: {
        const std::uint32_t rop = c.u32();
        if (c.ok() && rop >= 1 && rop <= 16)
            s.rop2 = int(rop);
        break;
    }
    case emr::kSetTextAlign: {
        const std::uint32_t align = c.u32();
        if (c.ok())
            s.textAlign = align;
        break;
    }
    case emr::kSetTextColor:
    case emr::kSetBkColor: {
        const QColor colour = readColour(c);
        if (!c.ok())
            break;
        (type == emr::kSetTextColor ? s.textColour : s.bkColour) = colour;
        break;
    }
    case emr::kOffsetClipRgn: {
        const QPointF p = readPointL(c);
        if (c.ok())
            d_.offsetClip(p);
        break;
    }
    case emr::kMoveToEx:
    case emr::kLineTo: {
        const QPointF p = readPointL(c);
        if (!c.ok())
            break;
        if (type == emr::kMoveToEx)
            d_.moveTo(p);
        else
            d_.lineTo(p);
        break;
    }
    case emr::kExcludeClipRect:
    case emr::kIntersectClipRect: {
        const QRectF box = readRectL(c);
        if (!c.ok())
            break;
        if (type == emr::kExcludeClipRect)
            d_.excludeClipRect(box);
        else
            d_.intersectClipRect(box);
        break;
    }
    case emr::kSaveDc:
        d_.saveState();
        break;
    case emr::kRestoreDc: {
        const std::int32_t index = c.i32();
        // EMF restores only relative to the latest save.
        if (c.ok() && index < 0)
            d_.restoreState(index);
        break;
    }
    case emr::kSetWorldTransform: {
        const QTransform t = readXform(c);
        if (c.ok())
            setWorldTransform(s.mapping, t);
        break;
    }
    case emr::kModifyWorldTransform: {
        const QTransform t = readXform(c);
        const std::uint32_t mode = c.u32();
        if (c.ok())
            modifyWorldTransform(s.mapping, t, mode);
        break;
    }
    case emr::kSelectObject: {
        const std::uint32_t index = c.u32();
        if (!c.ok())
            break;
        if (index & gdi::kStockObjectFlag)
            d_.selectStockObject(index & ~gdi::kStockObjectFlag);
        else if (const MetafileObject *o = d_.objects().find(index))
            d_.selectObject(*o);
        break;
    }
    case emr::kDeleteObject: {
        const std::uint32_t index = c.u32();
        if (c.ok())
            d_.objects().remove(index);
        break;
    }
    case emr::kCreatePen: {
        const std::uint32_t index = c.u32();
        MetafilePen pen;
        pen.style = c.u32();
        pen.width = std::abs(double(c.i32()));
        c.skip(4); // the y of the width point is not used
        pen.colour = readColour(c);
        if (c.ok())
            create(index, pen);
        break;
    }
    case emr::kExtCreatePen:
        extCreatePen(c);
        break;
    case emr::kCreateBrushIndirect: {
        const std::uint32_t index = c.u32();
        const std::uint32_t style = c.u32();
        MetafileBrush brush;
        brush.colour = readColour(c);
        brush.hatch = c.u32();
        brush.style = style == gdi::kBsNull || style == gdi::kBsHatched ? style : gdi::kBsSolid;
        if (c.ok())
            create(index, brush);
        break;
    }
    case emr::kCreateMonoBrush:
    case emr::kCreateDibPatternBrushPt: {
        const std::uint32_t index = c.u32();
        const MetafileBrush brush = patternBrush(c, record);
        if (c.ok())
            create(index, brush);
        break;
    }
    case emr::kExtCreateFontIndirectW:
        extCreateFont(c);
        break;
    case emr::kCreatePalette: {
        const std::uint32_t index = c.u32();
        if (c.ok())
            create(index, MetafilePlaceholder{});
        break;
    }
    case emr::kAngleArc: {
        const QPointF centre = readPointL(c);
        const double radius = c.u32();
        const double start = readFloat(c);
        const double sweep = readFloat(c);
        if (c.ok())
            d_.angleArc(centre, radius, start, sweep);
        break;
    }
    case emr::kEllipse:
    case emr::kRectangle: {
        const QRectF box = readRectL(c);
        if (!c.ok())
            break;
        if (type == emr::kEllipse)
            d_.ellipse(box);
        else
            d_.rectangle(box);
        break;
    }
    case emr::kRoundRect: {
        const QRectF box = readRectL(c);
        const QPointF corner = readPointL(c);
        if (c.ok())
            d_.roundRect(box, QSizeF(corner.x(), corner.y()));
        break;
    }
    case emr::kArc:
    case emr::kChord:
    case emr::kPie:
    case emr::kArcTo: {
        const QRectF box = readRectL(c);
        const QPointF start = readPointL(c);
        const QPointF end = readPointL(c);
        if (!c.ok())
            break;
        const auto kind = type == emr::kArc     ? MetafileDevice::ArcKind::Arc
                          : type == emr::kChord ? MetafileDevice::ArcKind::Chord
                          : type == emr::kPie   ? MetafileDevice::ArcKind::Pie
                                                : MetafileDevice::ArcKind::ArcTo;
        d_.arc(box, start, end, kind);
        break;
    }
    case emr::kSetArcDirection: {
        const std::uint32_t direction = c.u32();
        if (c.ok() && (direction == gdi::kAdClockwise || direction == gdi::kAdCounterClockwise))
            s.clockwiseArcs = direction == gdi::kAdClockwise;
        break;
    }
    case emr::kBeginPath: d_.beginPath(); break;
    case emr::kEndPath: d_.endPath(); break;
    case emr::kCloseFigure: d_.closeFigure(); break;
    case emr::kFillPath: d_.fillPath(); break;
    case emr::kStrokeAndFillPath: d_.strokeAndFillPath(); break;
    case emr::kStrokePath: d_.strokePath(); break;
    case emr::kFlattenPath: d_.flattenPath(); break;
    case emr::kWidenPath: d_.widenPath(); break;
    case emr::kAbortPath: d_.abortPath(); break;
    case emr::kSelectClipPath: {
        const std::uint32_t mode = c.u32();
        if (c.ok())
            d_.selectClipPath(int(std::min<std::uint32_t>(mode, 0xFFFF)));
        break;
    }
    case emr::kFillRgn:
    case emr::kFrameRgn:
    case emr::kInvertRgn:
    case emr::kPaintRgn:
    case emr::kExtSelectClipRgn:
        region(type, c, record);
        break;
    case emr::kBitBlt:
    case emr::kStretchBlt:
    case emr::kAlphaBlend:
    case emr::kTransparentBlt:
        bitBlt(type, c, record);
        break;
    case emr::kSetDiBitsToDevice:
    case emr::kStretchDiBits:
        dibBits(type, c, record);
        break;
    case emr::kGradientFill:
        gradientFill(c);
        break;
    case emr::kExtTextOutA:
    case emr::kExtTextOutW:
        text(type, c, record);
        break;
    default:
        // Comments (EMF+ among them), palettes, colour management, OpenGL,
        // escapes and the rarer operations are skipped.
        break;
    }
}

} // namespace

void playEmf(const MetafileScript &script, MetafileDevice &device)
{
    EmfPlayer player(device);
    MetafileRecords records = script.records();
    while (const auto record = records.next()) {
        if (device.exhausted())
            break;
        player.play(record->type, record->bytes);
    }
}
