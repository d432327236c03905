// WMF records ([MS-WMF] 2.3): a 32-bit size in 16-bit words, a 16-bit
// function number, then the parameters, most of them in reverse order of the
// GDI call's arguments.
#include "source/metafile/metafile_wmf_records.h"

#include "source/metafile/metafile_cost.h"
#include "source/metafile/metafile_device.h"
#include "source/metafile/metafile_dib.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_record_readers.h"
#include "source/metafile/metafile_text.h"
#include "source/metafile/metafile_wmf_layouts.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace metafile_fields;
namespace cost = metafile_cost;
namespace layout = wmf_layout;

namespace fn {
constexpr std::uint16_t kSaveDc = 0x001E;
constexpr std::uint16_t kCreatePalette = 0x00F7;
constexpr std::uint16_t kSetBkMode = 0x0102;
constexpr std::uint16_t kSetMapMode = 0x0103;
constexpr std::uint16_t kSetRop2 = 0x0104;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSetTextCharExtra = 0x0108;
constexpr std::uint16_t kRestoreDc = 0x0127;
constexpr std::uint16_t kInvertRegion = 0x012A;
constexpr std::uint16_t kPaintRegion = 0x012B;
constexpr std::uint16_t kSelectClipRegion = 0x012C;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kSetTextAlign = 0x012E;
constexpr std::uint16_t kDibCreatePatternBrush = 0x0142;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kCreatePatternBrush = 0x01F9;
constexpr std::uint16_t kSetBkColor = 0x0201;
constexpr std::uint16_t kSetTextColor = 0x0209;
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
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kSetPixel = 0x041F;
constexpr std::uint16_t kFrameRegion = 0x0429;
constexpr std::uint16_t kTextOut = 0x0521;
constexpr std::uint16_t kPolyPolygon = 0x0538;
constexpr std::uint16_t kRoundRect = 0x061C;
constexpr std::uint16_t kPatBlt = 0x061D;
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

constexpr std::size_t kRecordHeaderBytes = 6; // size in words (32 bits), function (16 bits)
constexpr int kField = 2;                     // most fields are 16 bits wide
// Largest pattern of an old-style (device-dependent) pattern brush decoded.
constexpr int kMaxBitmap16PatternSide = 256;
// The longest face name of a LOGFONT16, NUL included.
constexpr std::size_t kFaceNameBytes = 32;

// The record's one point (or extent, or offset) or rectangle.
QPointF pointOf(RecordPlay &r)
{
    return toPoint(fieldsOf<layout::PointYX>(r));
}

QRectF rectOf(RecordPlay &r)
{
    return toRect(fieldsOf<layout::RectReversed>(r));
}

// The string of a text record, padded to whole words.
std::optional<std::span<const std::uint8_t>> readPaddedString(ByteCursor &c, std::int16_t length)
{
    const auto string = c.bytes(std::size_t(length));
    if (string && length % 2 != 0)
        c.bytes(1);
    return string;
}

MetafileFont readFont(ByteCursor &c)
{
    layout::LogFont fields{};
    if (!c.read(fields))
        return {};
    MetafileFont font = toFont(fields);
    // The face name: at most 32 bytes, ended by a NUL or by the record.
    const std::size_t available = std::min(kFaceNameBytes, c.remaining());
    const auto name = *c.bytes(available);
    const auto end = std::find(name.begin(), name.end(), std::uint8_t(0));
    font.face = decodeAnsiText(std::span(name.begin(), end), font.charSet, RecordIntegers()).text;
    return font;
}

// A Region object: its header, then scans of x pairs.
std::optional<MetafileRegion> readRegion(ByteCursor &c)
{
    layout::RegionHeader header{};
    if (!c.read(header))
        return std::nullopt;
    std::vector<QRect> rects;
    for (std::uint16_t s = 0; s < header.scanCount; ++s) {
        layout::ScanHeader scan{};
        if (!c.read(scan) || scan.count / 2 > c.remaining() / sizeof(layout::ScanLine))
            return std::nullopt;
        for (int i = 0; i < scan.count / 2; ++i) {
            layout::ScanLine line{};
            c.read(line);
            if (line.right > line.left && scan.bottom > scan.top && rects.size() < std::size_t(kMaxClipRects))
                rects.emplace_back(line.left, scan.top, line.right - line.left, scan.bottom - scan.top);
        }
        layout::ScanTrailer trailer{};
        if (!c.read(trailer))
            return std::nullopt;
    }
    return MetafileRegion{regionFromRects(rects)};
}

// The pattern's rows, `widthBytes` each, where they lie in the record;
// nothing when the record has not room for them.
std::optional<std::span<const std::uint8_t>> readBitmap16Bits(ByteCursor &c, const layout::Bitmap16Header &h)
{
    const std::size_t rows = h.height > 0 ? std::size_t(h.height) : 0;
    const std::size_t rowBytes = h.widthBytes > 0 ? std::size_t(h.widthBytes) : 0;
    return c.bytes(rows * rowBytes);
}

// Only monochrome patterns are decoded: null for the others.
QImage decodeBitmap16Pattern(const layout::Bitmap16Header &h, std::span<const std::uint8_t> bits)
{
    if (h.planes != 1 || h.bitsPixel != 1 || h.width <= 0 || h.height <= 0 || h.width > kMaxBitmap16PatternSide ||
        h.height > kMaxBitmap16PatternSide || h.widthBytes < (h.width + 7) / 8)
        return {};
    QImage image(h.width, h.height, QImage::Format_RGB32);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) {
            const bool set = (bits[std::size_t(y) * std::size_t(h.widthBytes) + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
            image.setPixel(x, y, set ? 0xffffffffu : 0xff000000u);
        }
    return image;
}

const MetafileObject *object(RecordPlay &r, std::uint16_t index)
{
    return r.device.objects().find(index);
}

const MetafileRegion *regionObject(RecordPlay &r, std::uint16_t index)
{
    const MetafileObject *o = object(r, index);
    return o ? std::get_if<MetafileRegion>(o) : nullptr;
}

const MetafileBrush *brushObject(RecordPlay &r, std::uint16_t index)
{
    const MetafileObject *o = object(r, index);
    return o ? std::get_if<MetafileBrush>(o) : nullptr;
}

// Every creation takes a slot, even one whose record is too short to read:
// slots are numbered by creation order.
void create(RecordPlay &r, MetafileObject object)
{
    r.device.objects().insert(std::move(object));
}

template <typename Value>
void createRead(RecordPlay &r, const Value &value)
{
    create(r, r.fields.ok() ? MetafileObject(value) : MetafileObject(MetafilePlaceholder{}));
}

// State.

void setBkMode(RecordPlay &r)
{
    const std::uint16_t mode = fieldsOf<layout::SetBkMode>(r).mode;
    if (mode == gdi::kTransparent || mode == gdi::kOpaque)
        r.device.state().bkMode = mode;
}

void setRop2(RecordPlay &r)
{
    const std::uint16_t rop = fieldsOf<layout::SetRop2>(r).drawMode;
    if (rop >= gdi::kR2Black && rop <= gdi::kR2White)
        r.device.state().rop2 = rop;
}

void setPolyFillMode(RecordPlay &r)
{
    const std::uint16_t mode = fieldsOf<layout::SetPolyFillMode>(r).mode;
    if (mode == gdi::kAlternate || mode == gdi::kWinding)
        r.device.state().polyFillMode = mode;
}

void scaleExtent(RecordPlay &r)
{
    const auto f = fieldsOf<layout::ScaleExt>(r);
    MetafileMapping &mapping = r.device.state().mapping;
    if (r.type == fn::kScaleWindowExt)
        scaleWindowExt(mapping, f.xNum, f.xDenom, f.yNum, f.yDenom, r.device.devicePixelsPerMm());
    else
        scaleViewportExt(mapping, f.xNum, f.xDenom, f.yNum, f.yDenom, r.device.devicePixelsPerMm());
}

// Figures.

void roundRect(RecordPlay &r)
{
    const auto f = fieldsOf<layout::RoundRect>(r);
    r.device.roundRect(toRect(f.box), QSizeF(f.width, f.height));
}

void arc(RecordPlay &r)
{
    const auto f = fieldsOf<layout::Arc>(r);
    const auto kind = r.type == fn::kArc   ? MetafileDevice::ArcKind::Arc
                      : r.type == fn::kPie ? MetafileDevice::ArcKind::Pie
                                           : MetafileDevice::ArcKind::Chord;
    r.device.arc(toRect(f.box), toPoint(f.start), toPoint(f.end), kind);
}

void poly(RecordPlay &r)
{
    const std::int16_t count = fieldsOf<layout::Poly>(r).numberOfPoints;
    if (count < 0)
        return;
    const auto points = readPoints(r.fields, std::size_t(count), kField);
    if (!points)
        return;
    if (r.type == fn::kPolygon)
        r.device.polygon(*points);
    else
        r.device.polyline(*points);
}

void polyPolygon(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const std::uint16_t polygons = fieldsOf<layout::PolyPolygon>(r).numberOfPolygons;
    if (polygons > c.remaining() / 2)
        return;
    const RecordIntegers counts(*c.bytes(std::size_t(polygons) * 2), polygons, 2, false);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        total += std::uint64_t(counts[i]);
    if (const auto points = readPoints(c, total, kField))
        r.device.polyPolygon(*points, counts);
}

void setPixel(RecordPlay &r)
{
    const auto f = fieldsOf<layout::SetPixel>(r);
    r.device.setPixel(toPoint(f.at), toColour(f.colour));
}

void patBlt(RecordPlay &r)
{
    const auto f = fieldsOf<layout::PatBlt>(r);
    r.device.blit(QRectF(f.x, f.y, f.width, f.height), QImage(), QRectF(), ropIndex(f.rasterOperation.value()));
}

// Text.

void textOut(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const std::int16_t length = fieldsOf<layout::TextOut>(r).stringLength;
    if (length <= 0)
        return;
    const auto string = readPaddedString(c, length);
    layout::PointYX at{};
    c.read(at);
    if (!string || !c.ok())
        return;
    MetafileDevice &d = r.device;
    d.text(toPoint(at), decodeAnsiText(*string, d.state().font.charSet, RecordIntegers()), 0, std::nullopt, false);
}

void extTextOut(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const auto f = fieldsOf<layout::ExtTextOut>(r);
    const std::int16_t length = f.stringLength;
    const std::uint16_t options = f.options;
    std::optional<QRectF> rect;
    if (options & (gdi::kEtoOpaque | gdi::kEtoClipped)) {
        layout::Rect box{};
        c.read(box);
        rect = toRect(box);
    }
    if (!c.ok() || length < 0)
        return;
    const auto string = readPaddedString(c, length);
    if (!string)
        return;
    RecordIntegers advances;
    // The spacing array is optional: present when the record has room for it.
    if (c.ok() && c.remaining() / 2 >= std::size_t(length) && length > 0)
        advances = RecordIntegers(*c.bytes(std::size_t(length) * 2), std::size_t(length), 2, true);
    MetafileDevice &d = r.device;
    d.text(toPoint(f.at), decodeAnsiText(*string, d.state().font.charSet, advances), options, rect, false);
}

// Block transfers.

struct BlitGeometry {
    QRectF source;
    QRectF dest;
    bool bitsCall = false;       // StretchDIBits and SetDIBitsToDevice: source y from a bottom-up DIB's last row
    bool paletteColours = false; // a colour table of palette indices
};

// The geometry of a block transfer record whose fields are `Layout`, and
// the raster operation it carries (SRCCOPY for those that carry none). One
// extent serves source and destination where the record has only one; the
// DIB records say how their colours are given.
template <typename Layout>
BlitGeometry readGeometry(ByteCursor &c, std::uint32_t &rop)
{
    Layout f{};
    c.read(f);
    BlitGeometry g;
    if constexpr (requires { f.srcWidth; }) {
        g.source = QRectF(f.xSrc, f.ySrc, f.srcWidth, f.srcHeight);
        g.dest = QRectF(f.xDest, f.yDest, f.destWidth, f.destHeight);
    } else {
        g.source = QRectF(f.xSrc, f.ySrc, f.width, f.height);
        g.dest = QRectF(f.xDest, f.yDest, f.width, f.height);
    }
    if constexpr (requires { f.rasterOperation; })
        rop = f.rasterOperation.value();
    else
        rop = kRopSrcCopyCode;
    if constexpr (requires { f.colorUsage; }) {
        g.bitsCall = true;
        g.paletteColours = f.colorUsage == gdi::kDibPalColors;
    }
    return g;
}

// `noBitmap` records have a reserved word before the destination.
BlitGeometry readBlitGeometry(std::uint32_t function, ByteCursor &c, bool noBitmap, std::uint32_t &rop)
{
    switch (function) {
    case fn::kStretchDib: return readGeometry<layout::StretchDib>(c, rop);
    case fn::kSetDibToDev: return readGeometry<layout::SetDibToDev>(c, rop);
    case fn::kDibStretchBlt:
    case fn::kStretchBlt:
        return noBitmap ? readGeometry<layout::StretchBltNoBitmap>(c, rop) : readGeometry<layout::StretchBlt>(c, rop);
    default: // DIBBITBLT, BITBLT
        return noBitmap ? readGeometry<layout::BitBltNoBitmap>(c, rop) : readGeometry<layout::BitBlt>(c, rop);
    }
}

void dibBlit(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const std::span<const std::uint8_t> params = c.data();
    // Without a bitmap, the record size is (function >> 8) + 3 words and an
    // extra reserved word sits before the destination.
    const bool noBitmap = params.size() + kRecordHeaderBytes == std::size_t((r.type >> 8) + 3) * 2;
    std::uint32_t rop = 0;
    BlitGeometry g = readBlitGeometry(r.type, c, noBitmap, rop);
    if (!c.ok())
        return;
    if (noBitmap) {
        r.device.blit(g.dest, QImage(), g.source, ropIndex(rop));
        return;
    }
    // The old BITBLT and STRETCHBLT carry a device-dependent bitmap: skipped.
    // Colour tables of palette indices need the logical palette: skipped too.
    if (r.type == fn::kBitBlt || r.type == fn::kStretchBlt || g.paletteColours)
        return;
    const MetafileDib dib = decodePackedMetafileDib(params.subspan(c.position()), r.device.dibPixelBudget());
    if (dib.image.isNull())
        return;
    if (g.bitsCall)
        g.source = dibBitsSourceRect(dib, g.source.x(), g.source.y(), g.source.width(), g.source.height());
    r.device.blit(g.dest, dib.image, g.source, ropIndex(rop));
}

// Clipping and regions.

void selectClipRegion(RecordPlay &r)
{
    if (const MetafileRegion *region = regionObject(r, fieldsOf<layout::SelectClipRegion>(r).index))
        r.device.selectClipLogicalRegion(region->region);
    else
        r.device.resetClip();
}

void fillRegion(RecordPlay &r)
{
    const auto f = fieldsOf<layout::FillRegion>(r);
    const MetafileRegion *region = regionObject(r, f.region);
    const MetafileBrush *b = brushObject(r, f.brush);
    if (region && b)
        r.device.fillRegion(region->region, *b, true);
}

void frameRegion(RecordPlay &r)
{
    const auto f = fieldsOf<layout::FrameRegion>(r);
    const MetafileRegion *region = regionObject(r, f.region);
    const MetafileBrush *b = brushObject(r, f.brush);
    if (region && b)
        r.device.frameRegion(region->region, *b, QSizeF(f.width, f.height), true);
}

void paintOrInvertRegion(RecordPlay &r)
{
    const MetafileRegion *region = regionObject(r, fieldsOf<layout::ObjectIndex>(r).index);
    if (!region)
        return;
    if (r.type == fn::kPaintRegion)
        r.device.fillRegion(region->region, r.device.state().brush, true);
    else
        r.device.invertRegion(region->region, true);
}

// Objects.

void selectObject(RecordPlay &r)
{
    if (const MetafileObject *o = object(r, fieldsOf<layout::SelectObject>(r).index))
        r.device.selectObject(*o);
}

void dibCreatePatternBrush(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const bool paletteColours = fieldsOf<layout::DibCreatePatternBrush>(r).colorUsage == gdi::kDibPalColors;
    MetafileBrush b;
    b.style = gdi::kBsDibPatternPt;
    b.colour = Qt::black;
    if (c.ok() && !paletteColours)
        b.pattern = decodePackedMetafileDib(c.data().subspan(c.position()), r.device.dibPixelBudget()).image;
    if (b.pattern.isNull())
        b.style = gdi::kBsSolid;
    create(r, b);
}

// A record too short for its bitmap header, reserved bytes and pattern
// leaves a placeholder in its slot; a pattern that is not decoded paints
// solid black.
void createPatternBrush(RecordPlay &r)
{
    const layout::Bitmap16Header h = fieldsOf<layout::CreatePatternBrush>(r).bitmap;
    const auto bits = readBitmap16Bits(r.fields, h);
    if (!bits || !r.fields.ok()) {
        create(r, MetafilePlaceholder{});
        return;
    }
    MetafileBrush b;
    b.style = gdi::kBsPattern;
    b.colour = Qt::black;
    b.pattern = decodeBitmap16Pattern(h, *bits);
    if (b.pattern.isNull())
        b.style = gdi::kBsSolid;
    create(r, b);
}

void createRegion(RecordPlay &r)
{
    auto region = readRegion(r.fields);
    create(r, region ? MetafileObject(std::move(*region)) : MetafileObject(MetafilePlaceholder{}));
}

// By function number. Escapes are never executed; palettes, flood fills
// (they need the device's pixels), mapper flags, layout, relative mode,
// stretch mode and text justification are skipped.
constexpr std::array kHandlers{
    RecordHandler{fn::kSaveDc, 0, [](RecordPlay &r) { r.device.saveState(); }},
    RecordHandler{fn::kCreatePalette, 0, [](RecordPlay &r) { create(r, MetafilePlaceholder{}); }},
    RecordHandler{fn::kSetBkMode, 2, setBkMode},
    RecordHandler{fn::kSetMapMode, 2, [](RecordPlay &r) { r.device.setMapMode(fieldsOf<layout::SetMapMode>(r).mode); }},
    RecordHandler{fn::kSetRop2, 2, setRop2},
    RecordHandler{fn::kSetPolyFillMode, 2, setPolyFillMode},
    RecordHandler{fn::kSetTextCharExtra, 2,
                  [](RecordPlay &r) {
                      r.device.state().textCharExtra = fieldsOf<layout::SetTextCharExtra>(r).charExtra;
                  }},
    RecordHandler{fn::kRestoreDc, 2,
                  [](RecordPlay &r) { r.device.restoreState(fieldsOf<layout::RestoreDc>(r).savedDc); }},
    RecordHandler{fn::kInvertRegion, 2, paintOrInvertRegion, cost::kRegionDrawingCharges},
    RecordHandler{fn::kPaintRegion, 2, paintOrInvertRegion, cost::kRegionDrawingCharges},
    RecordHandler{fn::kSelectClipRegion, 2, selectClipRegion, cost::kClippingCharges},
    RecordHandler{fn::kSelectObject, 2, selectObject, cost::kClippingCharges},
    RecordHandler{fn::kSetTextAlign, 2,
                  [](RecordPlay &r) {
                      r.device.state().textAlign = fieldsOf<layout::SetTextAlign>(r).textAlignmentMode;
                  }},
    RecordHandler{fn::kDibCreatePatternBrush, 0, dibCreatePatternBrush},
    RecordHandler{fn::kDeleteObject, 2,
                  [](RecordPlay &r) { r.device.objects().remove(fieldsOf<layout::DeleteObject>(r).index); }},
    RecordHandler{fn::kCreatePatternBrush, 0, createPatternBrush},
    RecordHandler{fn::kSetBkColor, 4,
                  [](RecordPlay &r) { r.device.state().bkColour = toColour(fieldsOf<layout::SetBkColor>(r).colour); }},
    RecordHandler{fn::kSetTextColor, 4,
                  [](RecordPlay &r) {
                      r.device.state().textColour = toColour(fieldsOf<layout::SetTextColor>(r).colour);
                  }},
    RecordHandler{fn::kSetWindowOrg, 4, [](RecordPlay &r) { r.device.setWindowOrg(pointOf(r)); }},
    RecordHandler{fn::kSetWindowExt, 4,
                  [](RecordPlay &r) {
                      const QPointF p = pointOf(r);
                      r.device.setWindowExt(p.x(), p.y());
                  }},
    RecordHandler{fn::kSetViewportOrg, 4, [](RecordPlay &r) { r.device.setViewportOrg(pointOf(r)); }},
    RecordHandler{fn::kSetViewportExt, 4,
                  [](RecordPlay &r) {
                      const QPointF p = pointOf(r);
                      r.device.setViewportExt(p.x(), p.y());
                  }},
    RecordHandler{fn::kOffsetWindowOrg, 4,
                  [](RecordPlay &r) { r.device.setWindowOrg(r.device.state().mapping.windowOrg + pointOf(r)); }},
    RecordHandler{fn::kOffsetViewportOrg, 4,
                  [](RecordPlay &r) { r.device.setViewportOrg(r.device.state().mapping.viewportOrg + pointOf(r)); }},
    RecordHandler{fn::kLineTo, 4, [](RecordPlay &r) { r.device.lineTo(pointOf(r)); }, cost::kFigureCharges},
    RecordHandler{fn::kMoveTo, 4, [](RecordPlay &r) { r.device.moveTo(pointOf(r)); }},
    RecordHandler{fn::kOffsetClipRgn, 4, [](RecordPlay &r) { r.device.offsetClip(pointOf(r)); },
                  cost::kClippingCharges},
    RecordHandler{fn::kFillRegion, 4, fillRegion, cost::kRegionDrawingCharges},
    RecordHandler{fn::kCreatePenIndirect, 0,
                  [](RecordPlay &r) { createRead(r, toPen(fieldsOf<layout::CreatePenIndirect>(r).pen)); }},
    RecordHandler{fn::kCreateFontIndirect, 0, [](RecordPlay &r) { createRead(r, readFont(r.fields)); }},
    RecordHandler{fn::kCreateBrushIndirect, 0,
                  [](RecordPlay &r) { createRead(r, toBrush(fieldsOf<layout::CreateBrushIndirect>(r).brush)); }},
    RecordHandler{fn::kPolygon, 2, poly, cost::kFigureCharges},
    RecordHandler{fn::kPolyline, 2, poly, cost::kFigureCharges},
    RecordHandler{fn::kScaleWindowExt, 8, scaleExtent},
    RecordHandler{fn::kScaleViewportExt, 8, scaleExtent},
    RecordHandler{fn::kExcludeClipRect, 8, [](RecordPlay &r) { r.device.excludeClipRect(rectOf(r)); },
                  cost::kClippingCharges},
    RecordHandler{fn::kIntersectClipRect, 8, [](RecordPlay &r) { r.device.intersectClipRect(rectOf(r)); },
                  cost::kClippingCharges},
    RecordHandler{fn::kEllipse, 8, [](RecordPlay &r) { r.device.ellipse(rectOf(r)); }, cost::kFigureCharges},
    RecordHandler{fn::kRectangle, 8, [](RecordPlay &r) { r.device.rectangle(rectOf(r)); }, cost::kFigureCharges},
    RecordHandler{fn::kSetPixel, 8, setPixel, cost::kPixelCharges},
    RecordHandler{fn::kFrameRegion, 8, frameRegion, cost::kRegionDrawingCharges},
    RecordHandler{fn::kTextOut, 2, textOut, cost::kTextCharges},
    RecordHandler{fn::kPolyPolygon, 2, polyPolygon, cost::kFigureCharges},
    RecordHandler{fn::kRoundRect, 12, roundRect, cost::kFigureCharges},
    RecordHandler{fn::kPatBlt, 12, patBlt, cost::kTransferCharges},
    RecordHandler{fn::kCreateRegion, 0, createRegion},
    RecordHandler{fn::kArc, 16, arc, cost::kFigureCharges},
    RecordHandler{fn::kPie, 16, arc, cost::kFigureCharges},
    RecordHandler{fn::kChord, 16, arc, cost::kFigureCharges},
    RecordHandler{fn::kBitBlt, 0, dibBlit, cost::kTransferCharges},
    RecordHandler{fn::kDibBitBlt, 0, dibBlit, cost::kTransferCharges},
    RecordHandler{fn::kExtTextOut, 8, extTextOut, cost::kTextCharges},
    RecordHandler{fn::kStretchBlt, 0, dibBlit, cost::kTransferCharges},
    RecordHandler{fn::kDibStretchBlt, 0, dibBlit, cost::kTransferCharges},
    RecordHandler{fn::kSetDibToDev, 0, dibBlit, cost::kTransferCharges},
    RecordHandler{fn::kStretchDib, 0, dibBlit, cost::kTransferCharges},
};
static_assert(sortedByType(kHandlers));

} // namespace

const RecordTable &wmfRecordTable()
{
    static constexpr RecordTable table{kRecordHeaderBytes, kHandlers};
    return table;
}
