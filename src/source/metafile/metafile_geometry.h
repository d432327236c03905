#pragma once

// Geometry helpers of the metafile device, shared by its source files.

#include "source/metafile/metafile_objects.h"

#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

// Farthest a coordinate may lie from the picture's origin once mapped to
// picture pixels; geometry beyond is clamped so that absurd coordinates cannot
// overflow the rasteriser.
inline constexpr double kMaxDeviceCoordinate = double(1 << 24);

namespace metafile_geometry {

inline double clampCoordinate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
}

inline QPointF clampPoint(QPointF p)
{
    return {clampCoordinate(p.x()), clampCoordinate(p.y())};
}

inline bool isAxisAligned(const QTransform &t)
{
    return t.m12() == 0 && t.m21() == 0;
}

inline double linearScale(const QTransform &t)
{
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

inline double determinant(const QTransform &t)
{
    return t.m11() * t.m22() - t.m12() * t.m21();
}

inline QTransform linearPart(const QTransform &t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
}

// The integer pixel rectangle that GDI's rounding to device coordinates gives.
inline QRectF roundedRect(QRectF r)
{
    const double x0 = std::round(clampCoordinate(r.left()));
    const double y0 = std::round(clampCoordinate(r.top()));
    const double x1 = std::round(clampCoordinate(r.right()));
    const double y1 = std::round(clampCoordinate(r.bottom()));
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

inline QRect toRegionRect(QRectF r)
{
    const QRectF rounded = roundedRect(r.normalized());
    return QRect(int(rounded.left()), int(rounded.top()), int(rounded.width()), int(rounded.height()));
}

inline const QRect &unboundedRect()
{
    static const QRect rect(-int(kMaxDeviceCoordinate), -int(kMaxDeviceCoordinate), 2 * int(kMaxDeviceCoordinate),
                            2 * int(kMaxDeviceCoordinate));
    return rect;
}

// The picture-pixel region covered by `logical` under `t`.
inline QRegion mapRegion(const QRegion &logical, const QTransform &t)
{
    if (logical.isEmpty())
        return {};
    if (isAxisAligned(t)) {
        std::vector<QRect> rects;
        rects.reserve(std::size_t(logical.rectCount()));
        for (const QRect &r : logical)
            rects.push_back(toRegionRect(t.mapRect(QRectF(r))));
        return regionFromRects(rects);
    }
    QPainterPath path;
    path.addRegion(logical);
    return QRegion(t.map(path).toFillPolygon().toPolygon());
}

} // namespace metafile_geometry
