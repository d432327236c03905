// The device's paths and clipping.
#include "source/metafile/metafile_device.h"

#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_geometry.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

using namespace metafile_geometry;

// --- paths -----------------------------------------------------------------

void MetafileDevice::beginPath()
{
    inPath_ = true;
    pathReady_ = false;
    pathFigureOpen_ = false;
    path_ = QPainterPath();
}

void MetafileDevice::endPath()
{
    if (!inPath_)
        return;
    inPath_ = false;
    pathReady_ = true;
}

void MetafileDevice::abortPath()
{
    inPath_ = false;
    pathReady_ = false;
    path_ = QPainterPath();
}

void MetafileDevice::closeFigure()
{
    if (inPath_ && !path_.isEmpty()) {
        path_.closeSubpath();
        pathFigureOpen_ = false;
    }
}

void MetafileDevice::usePath(bool fill, bool stroke)
{
    if (inPath_ || !pathReady_)
        return;
    const QPainterPath path = path_;
    abortPath();
    if (state_.rop2 == gdi::kR2Nop)
        return;
    if (painter_) {
        applyClip();
        applyRop2();
    }
    if (fill)
        fillArea(path, state_.brush);
    if (stroke && canDraw())
        strokeLine(path);
}

void MetafileDevice::fillPath()
{
    usePath(true, false);
}

void MetafileDevice::strokePath()
{
    usePath(false, true);
}

void MetafileDevice::strokeAndFillPath()
{
    usePath(true, true);
}

void MetafileDevice::flattenPath()
{
    // Curves are flattened when they are drawn; the outline stays the same.
}

void MetafileDevice::widenPath()
{
    if (inPath_ || !pathReady_ || !canDraw())
        return;
    const QPen pen = pictureDevicePen(toPicture());
    if (pen.style() == Qt::NoPen)
        return;
    QPainterPathStroker stroker(pen);
    stroker.setWidth(pen.isCosmetic() ? 1 : pen.widthF());
    path_ = stroker.createStroke(path_);
}

void MetafileDevice::selectClipPath(int mode)
{
    if (inPath_ || !pathReady_)
        return;
    QPainterPath path = path_;
    abortPath();
    path.setFillRule(state_.polyFillMode == gdi::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    // The region is made by a scan of the path, as a fill would be.
    if (!charge(metafile_cost::kRegionCharge,
                metafile_cost::fillWork(path, QRectF(unboundedRect()).intersected(path.controlPointRect()))))
        return;
    clipWith(QRegion(path.toFillPolygon().toPolygon(), path.fillRule()), mode);
}

// --- clipping --------------------------------------------------------------

void MetafileDevice::clipWith(const QRegion &region, int mode)
{
    const QRegion current = state_.clip.value_or(QRegion(unboundedRect()));
    if (!charge(metafile_cost::kRegionCharge, metafile_cost::regionWork(current.rectCount(), region.rectCount())))
        return;
    QRegion next;
    switch (mode) {
    case gdi::kRgnAnd: next = current.intersected(region); break;
    case gdi::kRgnOr: next = current.united(region); break;
    case gdi::kRgnXor: next = current.xored(region); break;
    case gdi::kRgnDiff: next = current.subtracted(region); break;
    case gdi::kRgnCopy: next = region; break;
    default: return;
    }
    if (next.rectCount() > kMaxClipRects)
        return;
    state_.clip = next;
}

QRegion MetafileDevice::pictureRegionOfBox(QRectF box, const QTransform &t) const
{
    if (isAxisAligned(t))
        return QRegion(toRegionRect(t.mapRect(box.normalized())));
    QPainterPath logical;
    logical.addRect(box.normalized());
    return QRegion(mapToPicture(logical, t).toFillPolygon().toPolygon());
}

void MetafileDevice::intersectClipRect(QRectF box)
{
    if (!canDraw())
        return;
    clipWith(pictureRegionOfBox(box, toPicture()), gdi::kRgnAnd);
}

void MetafileDevice::excludeClipRect(QRectF box)
{
    if (!canDraw())
        return;
    clipWith(pictureRegionOfBox(box, toPicture()), gdi::kRgnDiff);
}

void MetafileDevice::offsetClip(QPointF offset)
{
    if (!state_.clip || !canDraw())
        return;
    const QPointF d = linearPart(toPicture()).map(offset);
    if (!std::isfinite(d.x()) || !std::isfinite(d.y()) || std::abs(d.x()) > kMaxDeviceCoordinate ||
        std::abs(d.y()) > kMaxDeviceCoordinate)
        return;
    if (!charge(metafile_cost::kRegionCharge, metafile_cost::regionWork(state_.clip->rectCount(), 0)))
        return;
    state_.clip->translate(int(std::lround(d.x())), int(std::lround(d.y())));
}

void MetafileDevice::selectClipRegion(const QRegion &deviceRegion, int mode)
{
    clipWith(mapRegion(deviceRegion, deviceToPicture_), mode);
}

void MetafileDevice::resetClip()
{
    state_.clip.reset();
}

void MetafileDevice::selectClipLogicalRegion(const QRegion &logicalRegion)
{
    if (!canDraw())
        return;
    clipWith(mapRegion(logicalRegion, toPicture()), gdi::kRgnCopy);
}
