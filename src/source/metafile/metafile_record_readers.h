#pragma once

// Readers of the fields both metafile kinds share. WMF stores most of them
// in 16-bit fields and EMF in 32-bit ones; `fieldBytes` (2 or 4) says which.

#include "source/byte_cursor.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_objects.h"
#include "source/metafile/metafile_points.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace metafile_fields {

inline std::uint32_t readUnsigned(ByteCursor &c, int fieldBytes)
{
    return fieldBytes == 2 ? c.u16() : c.u32();
}

inline std::int32_t readSigned(ByteCursor &c, int fieldBytes)
{
    return fieldBytes == 2 ? c.i16() : c.i32();
}

// COLORREF: red, green, blue and a reserved byte.
inline QColor readColourRef(ByteCursor &c)
{
    const std::uint8_t r = c.u8();
    const std::uint8_t g = c.u8();
    const std::uint8_t b = c.u8();
    c.skip(1);
    return QColor(r, g, b);
}

// A point stored x, y (EMF POINTL, and WMF point arrays).
inline QPointF readPointXY(ByteCursor &c, int fieldBytes)
{
    const double x = readSigned(c, fieldBytes);
    const double y = readSigned(c, fieldBytes);
    return {x, y};
}

// A rectangle stored left, top, right, bottom (EMF RECTL, WMF text records).
inline QRectF readRectLTRB(ByteCursor &c, int fieldBytes)
{
    const double left = readSigned(c, fieldBytes);
    const double top = readSigned(c, fieldBytes);
    const double right = readSigned(c, fieldBytes);
    const double bottom = readSigned(c, fieldBytes);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// `count` points stored x, y, where they lie in the record; nothing when the
// record has not room for them.
inline std::optional<MetafilePoints> readPoints(ByteCursor &c, std::uint64_t count, int fieldBytes)
{
    const std::size_t pointBytes = 2 * std::size_t(fieldBytes);
    if (count > c.remaining() / pointBytes)
        return std::nullopt;
    return MetafilePoints(*c.bytes(std::size_t(count) * pointBytes), std::size_t(count), fieldBytes);
}

// The index byte of a ternary raster operation code (bits 16 to 23).
inline std::uint8_t ropIndex(std::uint32_t rop)
{
    return std::uint8_t(rop >> 16);
}

// A ternary raster operation's full code from its index byte (SRCCOPY for
// the records that carry none).
inline constexpr std::uint32_t kRopSrcCopyCode = std::uint32_t(gdi::kRopSrcCopy) << 16 | 0x0020;

// LOGPEN (EMF) and LOGPEN16 (WMF): style, width as a point whose y is not
// used, colour.
inline MetafilePen readLogPen(ByteCursor &c, int fieldBytes)
{
    MetafilePen pen;
    pen.style = readUnsigned(c, fieldBytes);
    pen.width = std::abs(double(readSigned(c, fieldBytes)));
    c.skip(std::size_t(fieldBytes)); // the y of the width point
    pen.colour = readColourRef(c);
    return pen;
}

// LOGBRUSH (EMF) and LOGBRUSH16 (WMF): style, colour, hatch. Styles other
// than hollow and hatched draw as solid colour: pattern styles need a bitmap
// this record does not carry.
inline MetafileBrush readLogBrush(ByteCursor &c, int fieldBytes)
{
    MetafileBrush brush;
    const std::uint32_t style = readUnsigned(c, fieldBytes);
    brush.colour = readColourRef(c);
    brush.hatch = readUnsigned(c, fieldBytes);
    brush.style = style == gdi::kBsNull || style == gdi::kBsHatched ? style : gdi::kBsSolid;
    return brush;
}

// The fixed fields of LOGFONT (EMF) and LOGFONT16 (WMF), up to the face
// name: height, width, escapement, orientation, weight, italic, underline,
// strike-out, character set, precisions, quality, pitch and family.
inline MetafileFont readLogFontFields(ByteCursor &c, int fieldBytes)
{
    MetafileFont font;
    font.height = readSigned(c, fieldBytes);
    font.width = readSigned(c, fieldBytes);
    font.escapement = readSigned(c, fieldBytes);
    c.skip(std::size_t(fieldBytes)); // orientation
    font.weight = readSigned(c, fieldBytes);
    font.italic = c.u8() != 0;
    font.underline = c.u8() != 0;
    font.strikeOut = c.u8() != 0;
    font.charSet = c.u8();
    c.skip(4); // precisions, quality, pitch and family
    return font;
}

} // namespace metafile_fields
