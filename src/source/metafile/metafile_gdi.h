#pragma once

#include <cstdint>

// GDI values that WMF and EMF records carry (Windows GDI headers, [MS-WMF]
// and [MS-EMF] enumerations), shared by both players and the device.
namespace gdi {

// Mapping modes.
inline constexpr int kMmText = 1;
inline constexpr int kMmLoMetric = 2;
inline constexpr int kMmHiMetric = 3;
inline constexpr int kMmLoEnglish = 4;
inline constexpr int kMmHiEnglish = 5;
inline constexpr int kMmTwips = 6;
inline constexpr int kMmIsotropic = 7;
inline constexpr int kMmAnisotropic = 8;

// Background modes.
inline constexpr int kTransparent = 1;
inline constexpr int kOpaque = 2;

// Polygon fill modes.
inline constexpr int kAlternate = 1;
inline constexpr int kWinding = 2;

// Binary raster operations (SetROP2): how the pen or brush colour P meets
// the destination D.
inline constexpr int kR2Black = 1;
inline constexpr int kR2NotMergePen = 2;  // not (P or D)
inline constexpr int kR2MaskNotPen = 3;   // not P and D
inline constexpr int kR2NotCopyPen = 4;   // not P
inline constexpr int kR2MaskPenNot = 5;   // P and not D
inline constexpr int kR2Not = 6;          // not D
inline constexpr int kR2XorPen = 7;       // P xor D
inline constexpr int kR2NotMaskPen = 8;   // not (P and D)
inline constexpr int kR2MaskPen = 9;      // P and D
inline constexpr int kR2NotXorPen = 10;   // not (P xor D)
inline constexpr int kR2Nop = 11;         // D
inline constexpr int kR2MergeNotPen = 12; // not P or D
inline constexpr int kR2CopyPen = 13;     // P
inline constexpr int kR2MergePenNot = 14; // P or not D
inline constexpr int kR2MergePen = 15;    // P or D
inline constexpr int kR2White = 16;

// Text alignment bits.
inline constexpr std::uint32_t kTaUpdateCp = 0x0001;
inline constexpr std::uint32_t kTaHorizontalMask = 0x0006;
inline constexpr std::uint32_t kTaRight = 0x0002;
inline constexpr std::uint32_t kTaCenter = 0x0006;
inline constexpr std::uint32_t kTaVerticalMask = 0x0018;
inline constexpr std::uint32_t kTaBottom = 0x0008;
inline constexpr std::uint32_t kTaBaseline = 0x0018;

// ExtTextOut options.
inline constexpr std::uint32_t kEtoOpaque = 0x0002;
inline constexpr std::uint32_t kEtoClipped = 0x0004;
inline constexpr std::uint32_t kEtoGlyphIndex = 0x0010;
inline constexpr std::uint32_t kEtoPdy = 0x2000;

// Graphics modes (EMF text records).
inline constexpr std::uint32_t kGmAdvanced = 2;

// Pen styles.
inline constexpr std::uint32_t kPsStyleMask = 0x000F;
inline constexpr std::uint32_t kPsSolid = 0;
inline constexpr std::uint32_t kPsDash = 1;
inline constexpr std::uint32_t kPsDot = 2;
inline constexpr std::uint32_t kPsDashDot = 3;
inline constexpr std::uint32_t kPsDashDotDot = 4;
inline constexpr std::uint32_t kPsNull = 5;
inline constexpr std::uint32_t kPsInsideFrame = 6;
inline constexpr std::uint32_t kPsAlternate = 8;
inline constexpr std::uint32_t kPsEndCapMask = 0x0F00;
inline constexpr std::uint32_t kPsEndCapSquare = 0x0100;
inline constexpr std::uint32_t kPsEndCapFlat = 0x0200;
inline constexpr std::uint32_t kPsJoinMask = 0xF000;
inline constexpr std::uint32_t kPsJoinBevel = 0x1000;
inline constexpr std::uint32_t kPsJoinMiter = 0x2000;
inline constexpr std::uint32_t kPsGeometric = 0x00010000;

// Brush styles and hatches.
inline constexpr std::uint32_t kBsSolid = 0;
inline constexpr std::uint32_t kBsNull = 1;
inline constexpr std::uint32_t kBsHatched = 2;
inline constexpr std::uint32_t kBsPattern = 3;
inline constexpr std::uint32_t kBsDibPattern = 5;
inline constexpr std::uint32_t kBsDibPatternPt = 6;
inline constexpr std::uint32_t kHsHorizontal = 0;
inline constexpr std::uint32_t kHsVertical = 1;
inline constexpr std::uint32_t kHsFDiagonal = 2;
inline constexpr std::uint32_t kHsBDiagonal = 3;
inline constexpr std::uint32_t kHsCross = 4;
inline constexpr std::uint32_t kHsDiagCross = 5;

// DIB colour table usage.
inline constexpr std::uint32_t kDibRgbColors = 0;
inline constexpr std::uint32_t kDibPalColors = 1;

// Ternary raster operations, by their index byte (bits 16..23 of the code).
inline constexpr std::uint8_t kRopBlackness = 0x00;
inline constexpr std::uint8_t kRopNotSrcErase = 0x11;
inline constexpr std::uint8_t kRopNotSrcCopy = 0x33;
inline constexpr std::uint8_t kRopSrcErase = 0x44;
inline constexpr std::uint8_t kRopDstInvert = 0x55;
inline constexpr std::uint8_t kRopPatInvert = 0x5A;
inline constexpr std::uint8_t kRopSrcInvert = 0x66;
inline constexpr std::uint8_t kRopSrcAnd = 0x88;
inline constexpr std::uint8_t kRopDest = 0xAA;
inline constexpr std::uint8_t kRopMergePaint = 0xBB;
inline constexpr std::uint8_t kRopMergeCopy = 0xC0;
inline constexpr std::uint8_t kRopSrcCopy = 0xCC;
inline constexpr std::uint8_t kRopSrcPaint = 0xEE;
inline constexpr std::uint8_t kRopPatCopy = 0xF0;
inline constexpr std::uint8_t kRopWhiteness = 0xFF;

// Region combination modes (clipping).
inline constexpr int kRgnAnd = 1;
inline constexpr int kRgnOr = 2;
inline constexpr int kRgnXor = 3;
inline constexpr int kRgnDiff = 4;
inline constexpr int kRgnCopy = 5;

// Stock objects: EMF selects them with the top bit of the index set.
inline constexpr std::uint32_t kStockObjectFlag = 0x80000000u;
inline constexpr std::uint32_t kWhiteBrush = 0;
inline constexpr std::uint32_t kLtGrayBrush = 1;
inline constexpr std::uint32_t kGrayBrush = 2;
inline constexpr std::uint32_t kDkGrayBrush = 3;
inline constexpr std::uint32_t kBlackBrush = 4;
inline constexpr std::uint32_t kNullBrush = 5;
inline constexpr std::uint32_t kWhitePen = 6;
inline constexpr std::uint32_t kBlackPen = 7;
inline constexpr std::uint32_t kNullPen = 8;
inline constexpr std::uint32_t kOemFixedFont = 10;
inline constexpr std::uint32_t kAnsiFixedFont = 11;
inline constexpr std::uint32_t kAnsiVarFont = 12;
inline constexpr std::uint32_t kSystemFont = 13;
inline constexpr std::uint32_t kDeviceDefaultFont = 14;
inline constexpr std::uint32_t kSystemFixedFont = 16;
inline constexpr std::uint32_t kDefaultGuiFont = 17;
inline constexpr std::uint32_t kDcBrush = 18;
inline constexpr std::uint32_t kDcPen = 19;

// World transform modification modes.
inline constexpr std::uint32_t kMwtIdentity = 1;
inline constexpr std::uint32_t kMwtLeftMultiply = 2;
inline constexpr std::uint32_t kMwtRightMultiply = 3;
inline constexpr std::uint32_t kMwtSet = 4;

// Arc directions.
inline constexpr int kAdCounterClockwise = 1;
inline constexpr int kAdClockwise = 2;

} // namespace gdi
