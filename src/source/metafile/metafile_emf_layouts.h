#pragma once

// The fixed fields of the enhanced-metafile records whose layouts are read
// whole: plain structs in file order, with no padding (checked by size), read
// with ByteCursor::read. Each starts after the record's type and size, but
// the header, which is read from the file's start.

#include "source/metafile/metafile_wmf_layouts.h"

#include <cstdint>

namespace emf_layout {

// The [MS-WMF] objects the records hold.
using wmf_layout::ColorRef;
using wmf_layout::PointL;
using wmf_layout::RectL;
using wmf_layout::SizeL;

// [MS-EMF] 2.2.28 XForm
struct XForm {
    float m11, m12, m21, m22, dx, dy;
};
static_assert(sizeof(XForm) == 24);

// [MS-EMF] 2.3.4.2 EMR_HEADER, up to the reference device's size in
// millimetres, with its type and size (the first record's header).
struct Header {
    std::uint32_t type, size;
    RectL bounds; // device pixels, inclusive
    RectL frame;  // hundredths of a millimetre, inclusive
    std::uint32_t signature, version, bytes, records;
    std::uint16_t handles, reserved;
    std::uint32_t nDescription, offDescription, nPalEntries;
    SizeL device;      // the reference device, pixels
    SizeL millimeters; // the same, millimetres
};
static_assert(sizeof(Header) == 88);

// [MS-EMF] 2.3.5.8 EMR_EXTTEXTOUTW (and EMR_EXTTEXTOUTA): the fields before
// the EmrText's optional rectangle ([MS-EMF] 2.2.5 EmrText).
struct ExtTextOut {
    RectL bounds;
    std::uint32_t graphicsMode;
    float exScale, eyScale; // not used
    PointL reference;
    std::uint32_t chars, offString, options;
};
static_assert(sizeof(ExtTextOut) == 48);

// [MS-EMF] 2.3.1.2 EMR_BITBLT; 2.3.1.6 EMR_STRETCHBLT, 2.3.1.1 EMR_ALPHABLEND
// and 2.3.1.8 EMR_TRANSPARENTBLT add the source extent.
struct BitBlt {
    RectL bounds;
    std::int32_t xDest, yDest, cxDest, cyDest;
    std::uint32_t rop; // a BLENDFUNCTION for AlphaBlend, the transparent colour for TransparentBlt
    std::int32_t xSrc, ySrc;
    XForm xformSrc;       // a memory device's, normally identity: not used
    ColorRef bkColourSrc; // not used
    std::uint32_t usageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc;
};
static_assert(sizeof(BitBlt) == 92);

struct SourceExtent {
    std::int32_t cxSrc, cySrc;
};
static_assert(sizeof(SourceExtent) == 8);

// [MS-EMF] 2.3.1.7 EMR_STRETCHDIBITS and 2.3.1.5 EMR_SETDIBITSTODEVICE: their
// common fields; the first adds the operation and the destination extent,
// the second the start scan and scan count.
struct DibBits {
    RectL bounds;
    std::int32_t xDest, yDest, xSrc, ySrc, cxSrc, cySrc;
    std::uint32_t offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc, usageSrc;
};
static_assert(sizeof(DibBits) == 60);

struct StretchDibBitsTail {
    std::uint32_t rop;
    std::int32_t cxDest, cyDest;
};
static_assert(sizeof(StretchDibBitsTail) == 12);

struct SetDibBitsTail {
    std::uint32_t startScan, scans; // the DIB is drawn whole
};
static_assert(sizeof(SetDibBitsTail) == 8);

// [MS-EMF] 2.3.7.9 EMR_EXTCREATEPEN with its LogPenEx ([MS-EMF] 2.2.20) up
// to the colour; a pattern bitmap for DIB-pattern pens is not used (they
// draw with the colour).
struct ExtCreatePen {
    std::uint32_t index, offBmi, cbBmi, offBits, cbBits;
    std::uint32_t penStyle, width, brushStyle;
    ColorRef colour;
};
static_assert(sizeof(ExtCreatePen) == 36);

// [MS-EMF] 2.3.7.4 EMR_CREATEDIBPATTERNBRUSHPT and 2.3.7.5
// EMR_CREATEMONOBRUSH, after the object index.
struct PatternBrush {
    std::uint32_t usage, offBmi, cbBmi, offBits, cbBits;
};
static_assert(sizeof(PatternBrush) == 20);

// [MS-EMF] 2.3.5.12 EMR_GRADIENTFILL, before its vertices.
struct GradientFill {
    RectL bounds;
    std::uint32_t vertices, objects, mode;
};
static_assert(sizeof(GradientFill) == 28);

// [MS-EMF] 2.2.26 TriVertex
struct TriVertex {
    std::int32_t x, y;
    std::uint16_t red, green, blue, alpha; // alpha: GDI draws the colours opaque
};
static_assert(sizeof(TriVertex) == 16);

// [MS-EMF] 2.2.7 GradientRectangle: indices of two vertices.
struct GradientRectangle {
    std::uint32_t upperLeft, lowerRight;
};
static_assert(sizeof(GradientRectangle) == 8);

// [MS-EMF] 2.2.8 GradientTriangle: indices of three vertices.
struct GradientTriangle {
    std::uint32_t vertex1, vertex2, vertex3;
};
static_assert(sizeof(GradientTriangle) == 12);

// [MS-EMF] 2.2.25 RegionDataHeader
struct RegionDataHeader {
    std::uint32_t size, type, count, rgnSize;
    RectL bounds;
};
static_assert(sizeof(RegionDataHeader) == 32);

// [MS-EMF] 2.2.19 LogPen
struct LogPen {
    std::uint32_t style;
    PointL width; // its y is not used
    ColorRef colour;
};
static_assert(sizeof(LogPen) == 16);

// [MS-EMF] 2.2.12 LogBrushEx
struct LogBrushEx {
    std::uint32_t style;
    ColorRef colour;
    std::uint32_t hatch;
};
static_assert(sizeof(LogBrushEx) == 12);

// [MS-EMF] 2.2.13 LogFont, up to the face name (32 UTF-16 code units,
// NUL-padded).
struct LogFont {
    std::int32_t height, width, escapement, orientation, weight;
    std::uint8_t italic, underline, strikeOut, charSet;
    std::uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
};
static_assert(sizeof(LogFont) == 28);

// Drawing records ([MS-EMF] 2.3.5) of points: the bounds, then the count
// and the points (32-bit, or 16-bit in the *16 records).
struct Poly {
    RectL bounds;
    std::uint32_t count;
};
static_assert(sizeof(Poly) == 20);

// [MS-EMF] 2.3.5.16 EMR_POLYBEZIER and 2.3.5.17 EMR_POLYBEZIER16
using PolyBezier = Poly;
// [MS-EMF] 2.3.5.22 EMR_POLYGON and 2.3.5.23 EMR_POLYGON16
using Polygon = Poly;
// [MS-EMF] 2.3.5.24 EMR_POLYLINE and 2.3.5.25 EMR_POLYLINE16
using Polyline = Poly;
// [MS-EMF] 2.3.5.18 EMR_POLYBEZIERTO and 2.3.5.19 EMR_POLYBEZIERTO16
using PolyBezierTo = Poly;
// [MS-EMF] 2.3.5.26 EMR_POLYLINETO and 2.3.5.27 EMR_POLYLINETO16
using PolylineTo = Poly;
// [MS-EMF] 2.3.5.20 EMR_POLYDRAW and 2.3.5.21 EMR_POLYDRAW16: the points, then one type byte each.
using PolyDraw = Poly;

// The same with runs: the bounds, the number of runs and of points in all,
// then the runs' counts and the points.
struct PolyPoly {
    RectL bounds;
    std::uint32_t polygons, count;
};
static_assert(sizeof(PolyPoly) == 24);

// [MS-EMF] 2.3.5.28 EMR_POLYPOLYGON and 2.3.5.29 EMR_POLYPOLYGON16
using PolyPolygon = PolyPoly;
// [MS-EMF] 2.3.5.30 EMR_POLYPOLYLINE and 2.3.5.31 EMR_POLYPOLYLINE16
using PolyPolyline = PolyPoly;

// [MS-EMF] 2.3.5.35 EMR_ROUNDRECT
struct RoundRect {
    RectL box;
    SizeL corner;
};
static_assert(sizeof(RoundRect) == 24);

// [MS-EMF] 2.3.5.2 EMR_ARC, 2.3.5.3 EMR_ARCTO, 2.3.5.4 EMR_CHORD and 2.3.5.15 EMR_PIE
struct Arc {
    RectL box;
    PointL start, end;
};
static_assert(sizeof(Arc) == 32);

// [MS-EMF] 2.3.5.1 EMR_ANGLEARC
struct AngleArc {
    PointL centre;
    std::uint32_t radius;
    float startAngle, sweepAngle;
};
static_assert(sizeof(AngleArc) == 20);

// [MS-EMF] 2.3.5.36 EMR_SETPIXELV
struct SetPixelV {
    PointL at;
    ColorRef colour;
};
static_assert(sizeof(SetPixelV) == 12);

// Records of one rectangle.
// [MS-EMF] 2.3.5.5 EMR_ELLIPSE
using Ellipse = RectL;
// [MS-EMF] 2.3.5.34 EMR_RECTANGLE
using Rectangle = RectL;
// [MS-EMF] 2.3.2.1 EMR_EXCLUDECLIPRECT
using ExcludeClipRect = RectL;
// [MS-EMF] 2.3.2.3 EMR_INTERSECTCLIPRECT
using IntersectClipRect = RectL;

// Records of one point or extent.
// [MS-EMF] 2.3.5.13 EMR_LINETO
using LineTo = PointL;
// [MS-EMF] 2.3.11.4 EMR_MOVETOEX
using MoveToEx = PointL;
// [MS-EMF] 2.3.2.4 EMR_OFFSETCLIPRGN
using OffsetClipRgn = PointL;
// [MS-EMF] EMR_SETWINDOWORGEX
using SetWindowOrgEx = PointL;
// [MS-EMF] EMR_SETVIEWPORTORGEX
using SetViewportOrgEx = PointL;
// [MS-EMF] EMR_SETWINDOWEXTEX
using SetWindowExtEx = SizeL;
// [MS-EMF] EMR_SETVIEWPORTEXTEX
using SetViewportExtEx = SizeL;

// [MS-EMF] 2.3.11.7 EMR_SCALEVIEWPORTEXTEX and 2.3.11.8 EMR_SCALEWINDOWEXTEX
struct ScaleExtEx {
    std::int32_t xNum, xDenom, yNum, yDenom;
};
static_assert(sizeof(ScaleExtEx) == 16);

// A record of one 32-bit mode.
struct SetMode {
    std::uint32_t mode;
};
static_assert(sizeof(SetMode) == 4);

// [MS-EMF] EMR_SETMAPMODE
using SetMapMode = SetMode;
// [MS-EMF] EMR_SETBKMODE
using SetBkMode = SetMode;
// [MS-EMF] EMR_SETPOLYFILLMODE
using SetPolyFillMode = SetMode;
// [MS-EMF] EMR_SETROP2
using SetRop2 = SetMode;
// [MS-EMF] EMR_SETTEXTALIGN
using SetTextAlign = SetMode;
// [MS-EMF] EMR_SETARCDIRECTION
using SetArcDirection = SetMode;
// [MS-EMF] 2.3.2.5 EMR_SELECTCLIPPATH
using SelectClipPath = SetMode;

// [MS-EMF] EMR_SETTEXTCOLOR and EMR_SETBKCOLOR
struct SetColour {
    ColorRef colour;
};
static_assert(sizeof(SetColour) == 4);

// [MS-EMF] 2.3.11.6 EMR_RESTOREDC
struct RestoreDc {
    std::int32_t savedDc;
};
static_assert(sizeof(RestoreDc) == 4);

// [MS-EMF] 2.3.12.2 EMR_SETWORLDTRANSFORM
struct SetWorldTransform {
    XForm xform;
};
static_assert(sizeof(SetWorldTransform) == 24);

// [MS-EMF] 2.3.12.1 EMR_MODIFYWORLDTRANSFORM
struct ModifyWorldTransform {
    XForm xform;
    std::uint32_t mode;
};
static_assert(sizeof(ModifyWorldTransform) == 28);

// A record that names one object by its index.
struct ObjectIndex {
    std::uint32_t index;
};
static_assert(sizeof(ObjectIndex) == 4);

// [MS-EMF] EMR_SELECTOBJECT
using SelectObject = ObjectIndex;
// [MS-EMF] EMR_DELETEOBJECT
using DeleteObject = ObjectIndex;
// [MS-EMF] 2.3.7.6 EMR_CREATEPALETTE: the palette is not used.
using CreatePalette = ObjectIndex;

// [MS-EMF] 2.3.7.7 EMR_CREATEPEN
struct CreatePen {
    std::uint32_t index;
    LogPen pen;
};
static_assert(sizeof(CreatePen) == 20);

// [MS-EMF] 2.3.7.1 EMR_CREATEBRUSHINDIRECT
struct CreateBrushIndirect {
    std::uint32_t index;
    LogBrushEx brush;
};
static_assert(sizeof(CreateBrushIndirect) == 16);

// [MS-EMF] 2.3.7.8 EMR_EXTCREATEFONTINDIRECTW, before the face name.
struct ExtCreateFontIndirectW {
    std::uint32_t index;
    LogFont font;
};
static_assert(sizeof(ExtCreateFontIndirectW) == 32);

// The EmrText's optional rectangle is followed by the offset of the spacing.
struct TextSpacing {
    std::uint32_t offDx;
};
static_assert(sizeof(TextSpacing) == 4);

// Region records, before the region's data.
// [MS-EMF] 2.3.5.14 EMR_PAINTRGN and 2.3.11.3 EMR_INVERTRGN
struct PaintRgn {
    RectL bounds;
    std::uint32_t rgnDataSize;
};
static_assert(sizeof(PaintRgn) == 20);

// [MS-EMF] 2.3.5.10 EMR_FILLRGN
struct FillRgn {
    RectL bounds;
    std::uint32_t rgnDataSize, brush;
};
static_assert(sizeof(FillRgn) == 24);

// [MS-EMF] 2.3.5.11 EMR_FRAMERGN
struct FrameRgn {
    RectL bounds;
    std::uint32_t rgnDataSize, brush;
    std::int32_t width, height;
};
static_assert(sizeof(FrameRgn) == 32);

// [MS-EMF] 2.3.2.2 EMR_EXTSELECTCLIPRGN
struct ExtSelectClipRgn {
    std::uint32_t rgnDataSize, mode;
};
static_assert(sizeof(ExtSelectClipRgn) == 8);

} // namespace emf_layout
