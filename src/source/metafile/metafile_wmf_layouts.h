#pragma once

// The fixed fields of the Windows-metafile records the player reads, after
// each record's size and function: plain structs in file order, with no
// padding (checked by size), read with ByteCursor::read. WMF records are
// only 16-bit aligned, so their 32-bit fields are held as two 16-bit words.
// Most records store their fields in reverse order of the GDI call's
// arguments: points y first, rectangles bottom first.
//
// The objects here ([MS-WMF] 2.2.2) are the ones enhanced metafiles use too.

#include <cstdint>

namespace wmf_layout {

// [MS-WMF] 2.2.2.8 ColorRef
struct ColorRef {
    std::uint8_t red, green, blue, reserved;
};
static_assert(sizeof(ColorRef) == 4);

// [MS-WMF] 2.2.2.15 PointL
struct PointL {
    std::int32_t x, y;
};
static_assert(sizeof(PointL) == 8);

// [MS-WMF] 2.2.2.19 RectL
struct RectL {
    std::int32_t left, top, right, bottom;
};
static_assert(sizeof(RectL) == 16);

// [MS-WMF] 2.2.2.22 SizeL
struct SizeL {
    std::int32_t cx, cy;
};
static_assert(sizeof(SizeL) == 8);

// [MS-WMF] 2.2.2.16 PointS
struct PointS {
    std::int16_t x, y;
};
static_assert(sizeof(PointS) == 4);

// [MS-WMF] 2.2.2.18 Rect
struct Rect {
    std::int16_t left, top, right, bottom;
};
static_assert(sizeof(Rect) == 8);

// A 32-bit field at a 16-bit offset, low word first.
struct DWord {
    std::uint16_t low, high;
    std::uint32_t value() const { return std::uint32_t(low) | std::uint32_t(high) << 16; }
};
static_assert(sizeof(DWord) == 4);

// A point stored y first (the records' own order).
struct PointYX {
    std::int16_t y, x;
};
static_assert(sizeof(PointYX) == 4);

// A rectangle stored bottom, right, top, left.
struct RectReversed {
    std::int16_t bottom, right, top, left;
};
static_assert(sizeof(RectReversed) == 8);

// [MS-WMF] 2.2.1.4 Pen (LogPen16): the width's y is not used.
struct LogPen {
    std::uint16_t style;
    PointS width;
    ColorRef colour;
};
static_assert(sizeof(LogPen) == 10);

// [MS-WMF] 2.2.2.10 LogBrush
struct LogBrush {
    std::uint16_t style;
    ColorRef colour;
    std::uint16_t hatch;
};
static_assert(sizeof(LogBrush) == 8);

// [MS-WMF] 2.2.1.2 Font, up to the face name (at most 32 bytes, NUL-ended).
struct LogFont {
    std::int16_t height, width, escapement, orientation, weight;
    std::uint8_t italic, underline, strikeOut, charSet;
    std::uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
};
static_assert(sizeof(LogFont) == 18);

// [MS-WMF] 2.2.1.5 Region: the header before the scans.
struct RegionHeader {
    std::uint16_t nextInChain, objectType;
    std::uint8_t objectCount[4]; // not used; as bytes, so that the struct has no padding
    std::uint16_t regionSize, scanCount, maxScan;
    std::int16_t left, top, right, bottom;
};
static_assert(sizeof(RegionHeader) == 22);

// [MS-WMF] 2.2.2.21 Scan: its count and rows, then `count / 2` ScanLines,
// then the count again.
struct ScanHeader {
    std::uint16_t count;
    std::int16_t top, bottom;
};
static_assert(sizeof(ScanHeader) == 6);

struct ScanLine {
    std::int16_t left, right;
};
static_assert(sizeof(ScanLine) == 4);

struct ScanTrailer {
    std::uint16_t count;
};
static_assert(sizeof(ScanTrailer) == 2);

// [MS-WMF] 2.2.2.1 Bitmap16: a device-dependent bitmap, as old pattern
// brushes carry it.
struct Bitmap16Header {
    std::int16_t type, width, height, widthBytes;
    std::uint8_t planes, bitsPixel;
    std::uint8_t bitsPointer[4]; // unused in files
};
static_assert(sizeof(Bitmap16Header) == 14);

// State records ([MS-WMF] 2.3.5) and the object records that name an object.

// A record of one mode.
struct SetMode {
    std::uint16_t mode;
};
static_assert(sizeof(SetMode) == 2);

// [MS-WMF] 2.3.5.15 META_SETBKMODE
using SetBkMode = SetMode;
// [MS-WMF] 2.3.5.17 META_SETMAPMODE
using SetMapMode = SetMode;
// [MS-WMF] 2.3.5.20 META_SETPOLYFILLMODE
using SetPolyFillMode = SetMode;

// [MS-WMF] 2.3.5.22 META_SETROP2
struct SetRop2 {
    std::uint16_t drawMode;
};
static_assert(sizeof(SetRop2) == 2);

// [MS-WMF] 2.3.5.24 META_SETTEXTALIGN
struct SetTextAlign {
    std::uint16_t textAlignmentMode;
};
static_assert(sizeof(SetTextAlign) == 2);

// [MS-WMF] 2.3.5.25 META_SETTEXTCHAREXTRA
struct SetTextCharExtra {
    std::int16_t charExtra;
};
static_assert(sizeof(SetTextCharExtra) == 2);

// [MS-WMF] 2.3.5.10 META_RESTOREDC
struct RestoreDc {
    std::int16_t savedDc;
};
static_assert(sizeof(RestoreDc) == 2);

// A record of one colour.
struct SetColour {
    ColorRef colour;
};
static_assert(sizeof(SetColour) == 4);

// [MS-WMF] 2.3.5.14 META_SETBKCOLOR
using SetBkColor = SetColour;
// [MS-WMF] 2.3.5.26 META_SETTEXTCOLOR
using SetTextColor = SetColour;

// Records of one point, extent or offset, y first.
// [MS-WMF] 2.3.5.31 META_SETWINDOWORG
using SetWindowOrg = PointYX;
// [MS-WMF] 2.3.5.30 META_SETWINDOWEXT
using SetWindowExt = PointYX;
// [MS-WMF] 2.3.5.29 META_SETVIEWPORTORG
using SetViewportOrg = PointYX;
// [MS-WMF] 2.3.5.28 META_SETVIEWPORTEXT
using SetViewportExt = PointYX;
// [MS-WMF] 2.3.5.7 META_OFFSETWINDOWORG
using OffsetWindowOrg = PointYX;
// [MS-WMF] 2.3.5.6 META_OFFSETVIEWPORTORG
using OffsetViewportOrg = PointYX;
// [MS-WMF] 2.3.5.4 META_MOVETO
using MoveTo = PointYX;
// [MS-WMF] 2.3.3.10 META_LINETO
using LineTo = PointYX;
// [MS-WMF] 2.3.5.5 META_OFFSETCLIPRGN
using OffsetClipRgn = PointYX;

// [MS-WMF] 2.3.5.12 META_SCALEVIEWPORTEXT and 2.3.5.13 META_SCALEWINDOWEXT
struct ScaleExt {
    std::int16_t yDenom, yNum, xDenom, xNum;
};
static_assert(sizeof(ScaleExt) == 8);

// Records of one rectangle.
// [MS-WMF] 2.3.5.2 META_EXCLUDECLIPRECT
using ExcludeClipRect = RectReversed;
// [MS-WMF] 2.3.5.3 META_INTERSECTCLIPRECT
using IntersectClipRect = RectReversed;
// [MS-WMF] 2.3.3.3 META_ELLIPSE
using Ellipse = RectReversed;
// [MS-WMF] 2.3.3.17 META_RECTANGLE
using Rectangle = RectReversed;

// A record that names one object by its index.
struct ObjectIndex {
    std::uint16_t index;
};
static_assert(sizeof(ObjectIndex) == 2);

// [MS-WMF] 2.3.4.10 META_SELECTOBJECT
using SelectObject = ObjectIndex;
// [MS-WMF] 2.3.4.7 META_DELETEOBJECT
using DeleteObject = ObjectIndex;
// [MS-WMF] 2.3.4.9 META_SELECTCLIPREGION
using SelectClipRegion = ObjectIndex;
// [MS-WMF] 2.3.3.9 META_INVERTREGION
using InvertRegion = ObjectIndex;
// [MS-WMF] 2.3.3.11 META_PAINTREGION
using PaintRegion = ObjectIndex;

// Drawing records ([MS-WMF] 2.3.3).

// [MS-WMF] 2.3.3.6 META_FILLREGION
struct FillRegion {
    std::uint16_t region, brush;
};
static_assert(sizeof(FillRegion) == 4);

// [MS-WMF] 2.3.3.8 META_FRAMEREGION
struct FrameRegion {
    std::uint16_t region, brush;
    std::int16_t height, width;
};
static_assert(sizeof(FrameRegion) == 8);

// [MS-WMF] 2.3.3.14 META_POLYLINE and 2.3.3.15 META_POLYGON, before the points.
struct Poly {
    std::int16_t numberOfPoints;
};
static_assert(sizeof(Poly) == 2);

// [MS-WMF] 2.3.3.16 META_POLYPOLYGON with its PolyPolygon (2.2.2.17), before
// the counts and the points.
struct PolyPolygon {
    std::uint16_t numberOfPolygons;
};
static_assert(sizeof(PolyPolygon) == 2);

// [MS-WMF] 2.3.3.19 META_SETPIXEL
struct SetPixel {
    ColorRef colour;
    PointYX at;
};
static_assert(sizeof(SetPixel) == 8);

// [MS-WMF] 2.3.3.18 META_ROUNDRECT
struct RoundRect {
    std::int16_t height, width;
    RectReversed box;
};
static_assert(sizeof(RoundRect) == 12);

// [MS-WMF] 2.3.3.1 META_ARC, 2.3.3.13 META_PIE and 2.3.3.2 META_CHORD
struct Arc {
    PointYX end, start;
    RectReversed box;
};
static_assert(sizeof(Arc) == 16);

// [MS-WMF] 2.3.3.12 META_PATBLT
struct PatBlt {
    DWord rasterOperation;
    std::int16_t height, width, y, x;
};
static_assert(sizeof(PatBlt) == 12);

// [MS-WMF] 2.3.3.20 META_TEXTOUT: the length, then the string padded to
// whole words, then where it starts (a PointYX).
struct TextOut {
    std::int16_t stringLength;
};
static_assert(sizeof(TextOut) == 2);

// [MS-WMF] 2.3.3.5 META_EXTTEXTOUT, before the optional Rect, the string
// (padded to whole words) and the optional spacing.
struct ExtTextOut {
    PointYX at;
    std::int16_t stringLength;
    std::uint16_t options;
};
static_assert(sizeof(ExtTextOut) == 8);

// Bitmap records ([MS-WMF] 2.3.1); the forms without a bitmap have a
// reserved word before the destination.

// [MS-WMF] 2.3.1.1 META_BITBLT and 2.3.1.2 META_DIBBITBLT, with a bitmap
struct BitBlt {
    DWord rasterOperation;
    std::int16_t ySrc, xSrc, height, width, yDest, xDest;
};
static_assert(sizeof(BitBlt) == 16);

// [MS-WMF] 2.3.1.1 META_BITBLT and 2.3.1.2 META_DIBBITBLT, without a bitmap
struct BitBltNoBitmap {
    DWord rasterOperation;
    std::int16_t ySrc, xSrc, reserved, height, width, yDest, xDest;
};
static_assert(sizeof(BitBltNoBitmap) == 18);

// [MS-WMF] 2.3.1.5 META_STRETCHBLT and 2.3.1.3 META_DIBSTRETCHBLT, with a bitmap
struct StretchBlt {
    DWord rasterOperation;
    std::int16_t srcHeight, srcWidth, ySrc, xSrc, destHeight, destWidth, yDest, xDest;
};
static_assert(sizeof(StretchBlt) == 20);

// [MS-WMF] 2.3.1.5 META_STRETCHBLT and 2.3.1.3 META_DIBSTRETCHBLT, without a bitmap
struct StretchBltNoBitmap {
    DWord rasterOperation;
    std::int16_t srcHeight, srcWidth, ySrc, xSrc, reserved, destHeight, destWidth, yDest, xDest;
};
static_assert(sizeof(StretchBltNoBitmap) == 22);

// [MS-WMF] 2.3.1.4 META_SETDIBTODEV: the DIB is drawn whole, whatever its
// scans say.
struct SetDibToDev {
    std::uint16_t colorUsage, scanCount, startScan;
    std::int16_t ySrc, xSrc, height, width, yDest, xDest;
};
static_assert(sizeof(SetDibToDev) == 18);

// [MS-WMF] 2.3.1.6 META_STRETCHDIB
struct StretchDib {
    DWord rasterOperation;
    std::uint16_t colorUsage;
    std::int16_t srcHeight, srcWidth, ySrc, xSrc, destHeight, destWidth, yDest, xDest;
};
static_assert(sizeof(StretchDib) == 22);

// Object records ([MS-WMF] 2.3.4).

// [MS-WMF] 2.3.4.5 META_CREATEPENINDIRECT
struct CreatePenIndirect {
    LogPen pen;
};
static_assert(sizeof(CreatePenIndirect) == 10);

// [MS-WMF] 2.3.4.1 META_CREATEBRUSHINDIRECT
struct CreateBrushIndirect {
    LogBrush brush;
};
static_assert(sizeof(CreateBrushIndirect) == 8);

// [MS-WMF] 2.3.4.4 META_CREATEPATTERNBRUSH, before the pattern.
struct CreatePatternBrush {
    Bitmap16Header bitmap;
    std::uint8_t reserved[18]; // ignored
};
static_assert(sizeof(CreatePatternBrush) == 32);

// [MS-WMF] 2.3.4.8 META_DIBCREATEPATTERNBRUSH, before the DIB.
struct DibCreatePatternBrush {
    std::uint16_t style, colorUsage;
};
static_assert(sizeof(DibCreatePatternBrush) == 4);

} // namespace wmf_layout
