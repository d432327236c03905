#pragma once

// The fixed fields of the enhanced-metafile records whose layouts are read
// whole: plain structs in file order, with no padding (checked by size), read
// with ByteCursor::read. Each starts after the record's type and size, but
// the header, which is read from the file's start.

#include <cstdint>

namespace emf_layout {

// [MS-EMF] 2.2.19 RectL
struct RectL {
    std::int32_t left, top, right, bottom;
};
static_assert(sizeof(RectL) == 16);

// [MS-EMF] 2.2.23 PointL
struct PointL {
    std::int32_t x, y;
};
static_assert(sizeof(PointL) == 8);

// [MS-WMF] 2.2.2.8 ColorRef
struct ColorRef {
    std::uint8_t red, green, blue, reserved;
};
static_assert(sizeof(ColorRef) == 4);

// [MS-EMF] 2.2.28 XForm
struct XForm {
    float m11, m12, m21, m22, dx, dy;
};
static_assert(sizeof(XForm) == 24);

// [MS-EMF] 2.2.22 SizeL
struct SizeL {
    std::int32_t cx, cy;
};
static_assert(sizeof(SizeL) == 8);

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

// [MS-EMF] 2.3.1.2 EMR_BITBLT; EMR_STRETCHBLT, EMR_ALPHABLEND and
// EMR_TRANSPARENTBLT add the source extent.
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

// [MS-EMF] 2.3.7.5 EMR_CREATEDIBPATTERNBRUSHPT and 2.3.7.6
// EMR_CREATEMONOBRUSH, after the object index.
struct PatternBrush {
    std::uint32_t usage, offBmi, cbBmi, offBits, cbBits;
};
static_assert(sizeof(PatternBrush) == 20);

// [MS-EMF] 2.3.1.4 EMR_GRADIENTFILL, before its vertices.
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

// [MS-EMF] 2.2.24 RegionDataHeader
struct RegionDataHeader {
    std::uint32_t size, type, count, rgnSize;
    RectL bounds;
};
static_assert(sizeof(RegionDataHeader) == 32);

} // namespace emf_layout
