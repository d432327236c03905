#pragma once

// What both metafile kinds share in reading their records: the GDI values
// of their layouts (metafile_wmf_layouts.h, metafile_emf_layouts.h), which
// WMF stores mostly in 16-bit fields and EMF in 32-bit ones, and the arrays
// of points that follow a record's fixed fields.

#include "source/byte_cursor.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_objects.h"
#include "source/metafile/metafile_points.h"
#include "source/metafile/metafile_wmf_layouts.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace metafile_fields {

inline QColor toColour(const wmf_layout::ColorRef &c)
{
    return QColor(c.red, c.green, c.blue);
}

// A point stored x, y (PointL, PointS) or y, x (the WMF records' own order).
template <typename Point>
QPointF toPoint(const Point &p)
{
    return QPointF(double(p.x), double(p.y));
}

// A rectangle of any of the layouts: RectL, Rect, or a WMF record's
// reversed one.
template <typename Rect>
QRectF toRect(const Rect &r)
{
    return QRectF(QPointF(double(r.left), double(r.top)), QPointF(double(r.right), double(r.bottom)));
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

// LogPen (EMF) and Pen (WMF): style, width (a point whose y is not used),
// colour.
template <typename LogPen>
MetafilePen toPen(const LogPen &f)
{
    MetafilePen pen;
    pen.style = f.style;
    pen.width = std::abs(double(f.width.x));
    pen.colour = toColour(f.colour);
    return pen;
}

// LogBrushEx (EMF) and LogBrush (WMF): style, colour, hatch. Styles other
// than hollow and hatched draw as solid colour: pattern styles need a bitmap
// this record does not carry.
template <typename LogBrush>
MetafileBrush toBrush(const LogBrush &f)
{
    MetafileBrush brush;
    brush.colour = toColour(f.colour);
    brush.hatch = f.hatch;
    brush.style = f.style == gdi::kBsNull || f.style == gdi::kBsHatched ? std::uint32_t(f.style) : gdi::kBsSolid;
    return brush;
}

// The fixed fields of LogFont (EMF) and Font (WMF), up to the face name; the
// orientation, precisions, quality, pitch and family are not used.
template <typename LogFont>
MetafileFont toFont(const LogFont &f)
{
    MetafileFont font;
    font.height = f.height;
    font.width = f.width;
    font.escapement = f.escapement;
    font.weight = f.weight;
    font.italic = f.italic != 0;
    font.underline = f.underline != 0;
    font.strikeOut = f.strikeOut != 0;
    font.charSet = f.charSet;
    return font;
}

} // namespace metafile_fields
