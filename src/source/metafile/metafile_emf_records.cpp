// EMF records ([MS-EMF] 2.3): a 32-bit type, a 32-bit size in bytes, then
// the fields; offsets inside a record count from the record's start.
#include "source/metafile/metafile_emf_records.h"

#include "source/metafile/metafile_cost.h"
#include "source/metafile/metafile_device.h"
#include "source/metafile/metafile_emf_blits.h"
#include "source/metafile/metafile_emf_layouts.h"
#include "source/metafile/metafile_emf_types.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_record_readers.h"
#include "source/metafile/metafile_text.h"

#include <array>

namespace {

using namespace metafile_fields;
namespace cost = metafile_cost;
namespace layout = emf_layout;

constexpr std::size_t kRecordHeaderBytes = 8;
constexpr std::uint32_t kNoRectOption = 0x0100; // ETO_NO_RECT: the text record has no rectangle
// The face name of a LOGFONT: 32 UTF-16 code units, NUL-padded.
constexpr std::size_t kFaceNameUnits = 32;

QPointF pointOf(RecordPlay &r)
{
    return toPoint(fieldsOf<layout::PointL>(r));
}

QRectF rectOf(RecordPlay &r)
{
    return toRect(fieldsOf<layout::RectL>(r));
}

QTransform toTransform(const layout::XForm &x)
{
    return QTransform(x.m11, x.m12, x.m21, x.m22, x.dx, x.dy);
}

void create(RecordPlay &r, std::uint32_t index, MetafileObject object)
{
    // Index 0 names the metafile itself and is never an object.
    if (index != 0)
        r.device.objects().put(index, std::move(object));
}

// Figures: the bounds, then counts and points of 32 bits or, in the *16
// records, 16 bits.

bool smallPoints(std::uint32_t type)
{
    return type >= emr::kPolyBezier16;
}

void poly(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const bool small = smallPoints(r.type);
    const std::uint32_t count = fieldsOf<layout::Poly>(r).count;
    const auto points = readPoints(c, count, small ? 2 : 4);
    if (!points)
        return;
    MetafileDevice &d = r.device;
    switch (small ? r.type - emr::kPolyBezier16 + emr::kPolyBezier : r.type) {
    case emr::kPolyBezier: d.polyBezier(*points); break;
    case emr::kPolygon: d.polygon(*points); break;
    case emr::kPolyline: d.polyline(*points); break;
    case emr::kPolyBezierTo: d.polyBezierTo(*points); break;
    case emr::kPolylineTo: d.polylineTo(*points); break;
    default: break;
    }
}

void polyPoly(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const bool small = r.type == emr::kPolyPolyline16 || r.type == emr::kPolyPolygon16;
    const auto f = fieldsOf<layout::PolyPoly>(r);
    const std::uint32_t polygons = f.polygons;
    const std::uint32_t total = f.count;
    if (polygons > c.remaining() / 4)
        return;
    const RecordIntegers counts(*c.bytes(std::size_t(polygons) * 4), polygons, 4, false);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        sum += std::uint64_t(counts[i]);
    if (sum > total)
        return;
    const auto points = readPoints(c, total, small ? 2 : 4);
    if (!points)
        return;
    if (r.type == emr::kPolyPolygon || r.type == emr::kPolyPolygon16)
        r.device.polyPolygon(*points, counts);
    else
        r.device.polyPolyline(*points, counts);
}

// POLYDRAW: the points, then one type byte for each.
void polyDraw(RecordPlay &r)
{
    constexpr std::uint8_t kCloseFigure = 0x01;
    constexpr std::uint8_t kLineTo = 0x02;
    constexpr std::uint8_t kBezierTo = 0x04;
    constexpr std::uint8_t kMoveTo = 0x06;
    ByteCursor &c = r.fields;
    MetafileDevice &d = r.device;
    const std::uint32_t count = fieldsOf<layout::PolyDraw>(r).count;
    const auto points = readPoints(c, count, r.type == emr::kPolyDraw16 ? 2 : 4);
    if (!points)
        return;
    const auto types = c.bytes(count);
    if (!types)
        return;
    QPointF figureStart = d.state().position;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t t = (*types)[i];
        const QPointF p = (*points)[i];
        switch (t & ~kCloseFigure) {
        case kMoveTo:
            d.moveTo(p);
            figureStart = p;
            break;
        case kLineTo:
            d.lineTo(p);
            break;
        case kBezierTo:
            if (i + 2 < count) {
                d.polyBezierTo(points->mid(i, 3));
                i += 2;
            }
            break;
        default:
            break;
        }
        if (t & kCloseFigure) {
            d.lineTo(figureStart);
            d.closeFigure();
        }
    }
}

void roundRect(RecordPlay &r)
{
    const auto f = fieldsOf<layout::RoundRect>(r);
    r.device.roundRect(toRect(f.box), QSizeF(f.corner.cx, f.corner.cy));
}

void arc(RecordPlay &r)
{
    const auto f = fieldsOf<layout::Arc>(r);
    const auto kind = r.type == emr::kArc     ? MetafileDevice::ArcKind::Arc
                      : r.type == emr::kChord ? MetafileDevice::ArcKind::Chord
                      : r.type == emr::kPie   ? MetafileDevice::ArcKind::Pie
                                              : MetafileDevice::ArcKind::ArcTo;
    r.device.arc(toRect(f.box), toPoint(f.start), toPoint(f.end), kind);
}

void angleArc(RecordPlay &r)
{
    const auto f = fieldsOf<layout::AngleArc>(r);
    r.device.angleArc(toPoint(f.centre), f.radius, f.startAngle, f.sweepAngle);
}

void setPixel(RecordPlay &r)
{
    const auto f = fieldsOf<layout::SetPixelV>(r);
    r.device.setPixel(toPoint(f.at), toColour(f.colour));
}

// State and mapping.

void scaleExtent(RecordPlay &r)
{
    const auto f = fieldsOf<layout::ScaleExtEx>(r);
    MetafileMapping &mapping = r.device.state().mapping;
    if (r.type == emr::kScaleWindowExtEx)
        scaleWindowExt(mapping, f.xNum, f.xDenom, f.yNum, f.yDenom, r.device.devicePixelsPerMm());
    else
        scaleViewportExt(mapping, f.xNum, f.xDenom, f.yNum, f.yDenom, r.device.devicePixelsPerMm());
}

void setBkMode(RecordPlay &r)
{
    const std::uint32_t mode = fieldsOf<layout::SetBkMode>(r).mode;
    if (mode == gdi::kTransparent || mode == gdi::kOpaque)
        r.device.state().bkMode = int(mode);
}

void setPolyFillMode(RecordPlay &r)
{
    const std::uint32_t mode = fieldsOf<layout::SetPolyFillMode>(r).mode;
    if (mode == gdi::kAlternate || mode == gdi::kWinding)
        r.device.state().polyFillMode = int(mode);
}

void setRop2(RecordPlay &r)
{
    const std::uint32_t rop = fieldsOf<layout::SetRop2>(r).mode;
    if (rop >= gdi::kR2Black && rop <= gdi::kR2White)
        r.device.state().rop2 = int(rop);
}

void setArcDirection(RecordPlay &r)
{
    const std::uint32_t direction = fieldsOf<layout::SetArcDirection>(r).mode;
    if (direction == gdi::kAdClockwise || direction == gdi::kAdCounterClockwise)
        r.device.state().clockwiseArcs = direction == gdi::kAdClockwise;
}

void restoreDc(RecordPlay &r)
{
    const std::int32_t index = fieldsOf<layout::RestoreDc>(r).savedDc;
    // EMF restores only relative to the latest save.
    if (index < 0)
        r.device.restoreState(index);
}

void modifyWorld(RecordPlay &r)
{
    const auto f = fieldsOf<layout::ModifyWorldTransform>(r);
    modifyWorldTransform(r.device.state().mapping, toTransform(f.xform), f.mode);
}

// Objects.

void selectObject(RecordPlay &r)
{
    const std::uint32_t index = fieldsOf<layout::SelectObject>(r).index;
    if (index & gdi::kStockObjectFlag)
        r.device.selectStockObject(index & ~gdi::kStockObjectFlag);
    else if (const MetafileObject *o = r.device.objects().find(index))
        r.device.selectObject(*o);
}

void createPen(RecordPlay &r)
{
    const auto f = fieldsOf<layout::CreatePen>(r);
    create(r, f.index, toPen(f.pen));
}

void extCreatePen(RecordPlay &r)
{
    emf_layout::ExtCreatePen f{};
    r.fields.read(f);
    MetafilePen pen;
    pen.style = f.penStyle;
    pen.width = f.width;
    pen.colour = toColour(f.colour);
    if (f.brushStyle == gdi::kBsNull)
        pen.style = (pen.style & ~gdi::kPsStyleMask) | gdi::kPsNull;
    // A cosmetic pen is one pixel wide whatever the width field says.
    if (!(pen.style & gdi::kPsGeometric))
        pen.width = 0;
    create(r, f.index, pen);
}

void createBrushIndirect(RecordPlay &r)
{
    const auto f = fieldsOf<layout::CreateBrushIndirect>(r);
    create(r, f.index, toBrush(f.brush));
}

void createPatternBrush(RecordPlay &r)
{
    const std::uint32_t index = fieldsOf<layout::ObjectIndex>(r).index;
    const MetafileBrush brush = readEmfPatternBrush(r);
    if (r.fields.ok())
        create(r, index, brush);
}

void extCreateFont(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    const auto f = fieldsOf<layout::ExtCreateFontIndirectW>(r);
    MetafileFont font = toFont(f.font);
    const auto name = c.bytes(2 * kFaceNameUnits);
    if (!c.ok() || !name)
        return;
    std::size_t length = 0;
    while (length < kFaceNameUnits && ((*name)[2 * length] | (*name)[2 * length + 1]) != 0)
        ++length;
    font.face = decodeUtf16Text(name->first(2 * length), RecordIntegers()).text;
    create(r, f.index, font);
}

// Text: the EmrText's string and spacing lie at offsets from the record's
// start.
void text(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    emf_layout::ExtTextOut f{};
    c.read(f);
    std::optional<QRectF> rect;
    if (!(f.options & kNoRectOption))
        rect = rectOf(r);
    const std::uint32_t offDx = fieldsOf<layout::TextSpacing>(r).offDx;
    if (!c.ok())
        return;
    const bool wide = r.type == emr::kExtTextOutW;
    const auto string = byteSlice(r.bytes, f.offString, std::uint64_t(f.chars) * (wide ? 2 : 1));
    if (!string)
        return;
    // Spacing: one advance per character, or (ETO_PDY) an x and a y for each.
    RecordIntegers advances;
    const std::uint64_t perChar = (f.options & gdi::kEtoPdy) ? 2 : 1;
    if (offDx != 0 && f.chars > 0)
        if (const auto dx = byteSlice(r.bytes, offDx, std::uint64_t(f.chars) * perChar * 4))
            advances = RecordIntegers(*dx, f.chars, 4, true, int(perChar * 4));
    MetafileTextRun run;
    MetafileDevice &d = r.device;
    // Glyph indices name glyphs of the recording font, not characters.
    if (!(f.options & gdi::kEtoGlyphIndex))
        run = wide ? decodeUtf16Text(*string, advances) : decodeAnsiText(*string, d.state().font.charSet, advances);
    d.text(QPointF(f.reference.x, f.reference.y), run, f.options, rect, f.graphicsMode == gdi::kGmAdvanced);
}

template <void (MetafileDevice::*operation)()>
void pathOperation(RecordPlay &r)
{
    (r.device.*operation)();
}

// By type. Comments (EMF+ among them), palettes, colour management, OpenGL,
// escapes and the rarer operations are skipped.
constexpr std::array kHandlers{
    RecordHandler{emr::kPolyBezier, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolygon, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolyline, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolyBezierTo, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolylineTo, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolyPolyline, 24, polyPoly, cost::kFigureCharges},
    RecordHandler{emr::kPolyPolygon, 24, polyPoly, cost::kFigureCharges},
    RecordHandler{emr::kSetWindowExtEx, 8,
                  [](RecordPlay &r) {
                      const auto e = fieldsOf<layout::SetWindowExtEx>(r);
                      r.device.setWindowExt(e.cx, e.cy);
                  }},
    RecordHandler{emr::kSetWindowOrgEx, 8, [](RecordPlay &r) { r.device.setWindowOrg(pointOf(r)); }},
    RecordHandler{emr::kSetViewportExtEx, 8,
                  [](RecordPlay &r) {
                      const auto e = fieldsOf<layout::SetViewportExtEx>(r);
                      r.device.setViewportExt(e.cx, e.cy);
                  }},
    RecordHandler{emr::kSetViewportOrgEx, 8, [](RecordPlay &r) { r.device.setViewportOrg(pointOf(r)); }},
    RecordHandler{emr::kSetPixelV, 12, setPixel, cost::kPixelCharges},
    RecordHandler{emr::kSetMapMode, 4,
                  [](RecordPlay &r) {
                      r.device.setMapMode(int(std::min<std::uint32_t>(fieldsOf<layout::SetMapMode>(r).mode, 0xFFFF)));
                  }},
    RecordHandler{emr::kSetBkMode, 4, setBkMode},
    RecordHandler{emr::kSetPolyFillMode, 4, setPolyFillMode},
    RecordHandler{emr::kSetRop2, 4, setRop2},
    RecordHandler{emr::kSetTextAlign, 4,
                  [](RecordPlay &r) { r.device.state().textAlign = fieldsOf<layout::SetTextAlign>(r).mode; }},
    RecordHandler{emr::kSetTextColor, 4,
                  [](RecordPlay &r) { r.device.state().textColour = toColour(fieldsOf<layout::SetColour>(r).colour); }},
    RecordHandler{emr::kSetBkColor, 4,
                  [](RecordPlay &r) { r.device.state().bkColour = toColour(fieldsOf<layout::SetColour>(r).colour); }},
    RecordHandler{emr::kOffsetClipRgn, 8, [](RecordPlay &r) { r.device.offsetClip(pointOf(r)); },
                  cost::kClippingCharges},
    RecordHandler{emr::kMoveToEx, 8, [](RecordPlay &r) { r.device.moveTo(pointOf(r)); }},
    RecordHandler{emr::kExcludeClipRect, 16, [](RecordPlay &r) { r.device.excludeClipRect(rectOf(r)); },
                  cost::kClippingCharges},
    RecordHandler{emr::kIntersectClipRect, 16, [](RecordPlay &r) { r.device.intersectClipRect(rectOf(r)); },
                  cost::kClippingCharges},
    RecordHandler{emr::kScaleViewportExtEx, 16, scaleExtent},
    RecordHandler{emr::kScaleWindowExtEx, 16, scaleExtent},
    RecordHandler{emr::kSaveDc, 0, [](RecordPlay &r) { r.device.saveState(); }},
    RecordHandler{emr::kRestoreDc, 4, restoreDc},
    RecordHandler{emr::kSetWorldTransform, 24,
                  [](RecordPlay &r) {
                      setWorldTransform(r.device.state().mapping,
                                        toTransform(fieldsOf<layout::SetWorldTransform>(r).xform));
                  }},
    RecordHandler{emr::kModifyWorldTransform, 28, modifyWorld},
    RecordHandler{emr::kSelectObject, 4, selectObject, cost::kClippingCharges},
    RecordHandler{emr::kCreatePen, 20, createPen},
    RecordHandler{emr::kCreateBrushIndirect, 16, createBrushIndirect},
    RecordHandler{emr::kDeleteObject, 4,
                  [](RecordPlay &r) { r.device.objects().remove(fieldsOf<layout::DeleteObject>(r).index); }},
    RecordHandler{emr::kAngleArc, 20, angleArc, cost::kFigureCharges},
    RecordHandler{emr::kEllipse, 16, [](RecordPlay &r) { r.device.ellipse(rectOf(r)); }, cost::kFigureCharges},
    RecordHandler{emr::kRectangle, 16, [](RecordPlay &r) { r.device.rectangle(rectOf(r)); }, cost::kFigureCharges},
    RecordHandler{emr::kRoundRect, 24, roundRect, cost::kFigureCharges},
    RecordHandler{emr::kArc, 32, arc, cost::kFigureCharges},
    RecordHandler{emr::kChord, 32, arc, cost::kFigureCharges},
    RecordHandler{emr::kPie, 32, arc, cost::kFigureCharges},
    RecordHandler{emr::kCreatePalette, 4,
                  [](RecordPlay &r) { create(r, fieldsOf<layout::CreatePalette>(r).index, MetafilePlaceholder{}); }},
    RecordHandler{emr::kLineTo, 8, [](RecordPlay &r) { r.device.lineTo(pointOf(r)); }, cost::kFigureCharges},
    RecordHandler{emr::kArcTo, 32, arc, cost::kFigureCharges},
    RecordHandler{emr::kPolyDraw, 20, polyDraw, cost::kFigureCharges},
    RecordHandler{emr::kSetArcDirection, 4, setArcDirection},
    RecordHandler{emr::kBeginPath, 0, pathOperation<&MetafileDevice::beginPath>},
    RecordHandler{emr::kEndPath, 0, pathOperation<&MetafileDevice::endPath>},
    RecordHandler{emr::kCloseFigure, 0, pathOperation<&MetafileDevice::closeFigure>},
    RecordHandler{emr::kFillPath, 0, pathOperation<&MetafileDevice::fillPath>, cost::kFigureCharges},
    RecordHandler{emr::kStrokeAndFillPath, 0, pathOperation<&MetafileDevice::strokeAndFillPath>, cost::kFigureCharges},
    RecordHandler{emr::kStrokePath, 0, pathOperation<&MetafileDevice::strokePath>, cost::kFigureCharges},
    RecordHandler{emr::kFlattenPath, 0, pathOperation<&MetafileDevice::flattenPath>},
    RecordHandler{emr::kWidenPath, 0, pathOperation<&MetafileDevice::widenPath>},
    RecordHandler{emr::kSelectClipPath, 4,
                  [](RecordPlay &r) {
                      r.device.selectClipPath(
                          int(std::min<std::uint32_t>(fieldsOf<layout::SelectClipPath>(r).mode, 0xFFFF)));
                  },
                  cost::kClippingCharges},
    RecordHandler{emr::kAbortPath, 0, pathOperation<&MetafileDevice::abortPath>},
    RecordHandler{emr::kFillRgn, 0, playEmfRegion, cost::kRegionDrawingCharges},
    RecordHandler{emr::kFrameRgn, 0, playEmfRegion, cost::kRegionDrawingCharges},
    RecordHandler{emr::kInvertRgn, 0, playEmfRegion, cost::kRegionDrawingCharges},
    RecordHandler{emr::kPaintRgn, 0, playEmfRegion, cost::kRegionDrawingCharges},
    RecordHandler{emr::kExtSelectClipRgn, 0, playEmfRegion, cost::kClippingCharges},
    RecordHandler{emr::kBitBlt, 0, playEmfBitBlt, cost::kTransferCharges},
    RecordHandler{emr::kStretchBlt, 0, playEmfBitBlt, cost::kTransferCharges},
    RecordHandler{emr::kSetDiBitsToDevice, 0, playEmfDibBits, cost::kTransferCharges},
    RecordHandler{emr::kStretchDiBits, 0, playEmfDibBits, cost::kTransferCharges},
    RecordHandler{emr::kExtCreateFontIndirectW, 0, extCreateFont},
    RecordHandler{emr::kExtTextOutA, 0, text, cost::kTextCharges},
    RecordHandler{emr::kExtTextOutW, 0, text, cost::kTextCharges},
    RecordHandler{emr::kPolyBezier16, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolygon16, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolyline16, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolyBezierTo16, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolylineTo16, 20, poly, cost::kFigureCharges},
    RecordHandler{emr::kPolyPolyline16, 24, polyPoly, cost::kFigureCharges},
    RecordHandler{emr::kPolyPolygon16, 24, polyPoly, cost::kFigureCharges},
    RecordHandler{emr::kPolyDraw16, 20, polyDraw, cost::kFigureCharges},
    RecordHandler{emr::kCreateMonoBrush, 0, createPatternBrush},
    RecordHandler{emr::kCreateDibPatternBrushPt, 0, createPatternBrush},
    RecordHandler{emr::kExtCreatePen, 36, extCreatePen},
    RecordHandler{emr::kAlphaBlend, 0, playEmfBitBlt, cost::kTransferCharges},
    RecordHandler{emr::kTransparentBlt, 0, playEmfBitBlt, cost::kTransferCharges},
    RecordHandler{emr::kGradientFill, 0, playEmfGradientFill, cost::kGradientCharges},
};
static_assert(sortedByType(kHandlers));

} // namespace

const RecordTable &emfRecordTable()
{
    static constexpr RecordTable table{kRecordHeaderBytes, kHandlers};
    return table;
}
