#include "source/metafile/metafile_mapping.h"

#include "source/metafile/metafile_gdi.h"

#include <cmath>
#include <limits>

namespace {

bool extentsAreFree(int mode)
{
    return mode == gdi::kMmIsotropic || mode == gdi::kMmAnisotropic;
}

// Logical units per millimetre of the metric modes; 0 for the others.
double metricUnitsPerMm(int mode)
{
    switch (mode) {
    case gdi::kMmLoMetric: return 10.0;
    case gdi::kMmHiMetric: return 100.0;
    case gdi::kMmLoEnglish: return 100.0 / 25.4;
    case gdi::kMmHiEnglish: return 1000.0 / 25.4;
    case gdi::kMmTwips: return 1440.0 / 25.4;
    default: return 0.0;
    }
}

// MM_ISOTROPIC keeps one unit as long in x as in y: the viewport extent of
// the axis that would scale more is cut down to the other's scale.
void fixIsotropic(MetafileMapping &m, QSizeF pixelsPerMm)
{
    if (m.mode != gdi::kMmIsotropic)
        return;
    const double xScale = std::abs(m.viewportExt.width() / m.windowExt.width()) / pixelsPerMm.width();
    const double yScale = std::abs(m.viewportExt.height() / m.windowExt.height()) / pixelsPerMm.height();
    if (!(xScale > 0 && yScale > 0) || !std::isfinite(xScale) || !std::isfinite(yScale))
        return;
    if (xScale > yScale)
        m.viewportExt.setWidth(m.viewportExt.width() * (yScale / xScale));
    else if (yScale > xScale)
        m.viewportExt.setHeight(m.viewportExt.height() * (xScale / yScale));
}

bool usableExtent(double width, double height)
{
    return width != 0 && height != 0 && std::isfinite(width) && std::isfinite(height);
}

// GDI keeps the world transform in single precision: a product beyond the
// float range has overflowed there.
bool usableWorld(const QTransform &t)
{
    if (!isFiniteTransform(t) || (t.type() == QTransform::TxProject))
        return false;
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    for (const double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (std::abs(v) > kFloatMax)
            return false;
    const double det = t.m11() * t.m22() - t.m12() * t.m21();
    return det != 0 && std::isfinite(det);
}

} // namespace

bool isFiniteTransform(const QTransform &t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m13()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.m23()) && std::isfinite(t.m31()) && std::isfinite(t.m32()) &&
           std::isfinite(t.m33());
}

void setMapMode(MetafileMapping &m, int mode, QSizeF pixelsPerMm)
{
    if (mode < gdi::kMmText || mode > gdi::kMmAnisotropic)
        return;
    m.mode = mode;
    if (mode == gdi::kMmText) {
        m.windowExt = QSizeF(1, 1);
        m.viewportExt = QSizeF(1, 1);
    } else if (const double units = metricUnitsPerMm(mode); units > 0) {
        // y grows upwards in the metric modes.
        m.windowExt = QSizeF(units, units);
        m.viewportExt = QSizeF(pixelsPerMm.width(), -pixelsPerMm.height());
    }
    // The free modes keep the extents they inherit.
    fixIsotropic(m, pixelsPerMm);
}

void setWindowExt(MetafileMapping &m, double width, double height, QSizeF pixelsPerMm)
{
    if (!extentsAreFree(m.mode) || !usableExtent(width, height))
        return;
    m.windowExt = QSizeF(width, height);
    fixIsotropic(m, pixelsPerMm);
}

void setViewportExt(MetafileMapping &m, double width, double height, QSizeF pixelsPerMm)
{
    if (!extentsAreFree(m.mode) || !usableExtent(width, height))
        return;
    m.viewportExt = QSizeF(width, height);
    fixIsotropic(m, pixelsPerMm);
}

void scaleWindowExt(MetafileMapping &m, double xNum, double xDenom, double yNum, double yDenom, QSizeF pixelsPerMm)
{
    if (xDenom == 0 || yDenom == 0)
        return;
    setWindowExt(m, m.windowExt.width() * xNum / xDenom, m.windowExt.height() * yNum / yDenom, pixelsPerMm);
}

void scaleViewportExt(MetafileMapping &m, double xNum, double xDenom, double yNum, double yDenom,
                      QSizeF pixelsPerMm)
{
    if (xDenom == 0 || yDenom == 0)
        return;
    setViewportExt(m, m.viewportExt.width() * xNum / xDenom, m.viewportExt.height() * yNum / yDenom, pixelsPerMm);
}

void setWorldTransform(MetafileMapping &m, const QTransform &transform)
{
    if (usableWorld(transform))
        m.world = transform;
}

void modifyWorldTransform(MetafileMapping &m, const QTransform &transform, std::uint32_t mode)
{
    switch (mode) {
    case gdi::kMwtIdentity:
        m.world = QTransform();
        return;
    case gdi::kMwtLeftMultiply:
        // The new transform acts first (row vectors: transform x world).
        if (usableWorld(transform))
            setWorldTransform(m, transform * m.world);
        return;
    case gdi::kMwtRightMultiply:
        if (usableWorld(transform))
            setWorldTransform(m, m.world * transform);
        return;
    case gdi::kMwtSet:
        setWorldTransform(m, transform);
        return;
    default:
        return;
    }
}

QTransform pageTransform(const MetafileMapping &m)
{
    const double sx = m.viewportExt.width() / m.windowExt.width();
    const double sy = m.viewportExt.height() / m.windowExt.height();
    return QTransform(sx, 0, 0, sy, m.viewportOrg.x() - m.windowOrg.x() * sx,
                      m.viewportOrg.y() - m.windowOrg.y() * sy);
}
