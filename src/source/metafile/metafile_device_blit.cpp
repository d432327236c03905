#include "source/metafile/metafile_device.h"

#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_geometry.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace metafile_geometry;

// --- block transfers -------------------------------------------------------

void MetafileDevice::blit(QRectF dest, const QImage &image, QRectF source, std::uint8_t rop, double opacity)
{
    if (!canDraw() || inPath_ || dest.width() == 0 || dest.height() == 0)
        return;
    const QTransform t = toPicture();

    const bool usesSource = ((rop >> 2) ^ rop) & 0x33;
    const bool usesPattern = ((rop >> 4) ^ rop) & 0x0F;
    if (usesSource) {
        if (image.isNull() || source.width() == 0 || source.height() == 0)
            return;
        // Negative extents mirror; keep the source rectangle upright instead.
        if (source.width() < 0) {
            source = QRectF(source.right(), source.top(), -source.width(), source.height());
            dest = QRectF(dest.right(), dest.top(), -dest.width(), dest.height());
        }
        if (source.height() < 0) {
            source = QRectF(source.left(), source.bottom(), source.width(), -source.height());
            dest = QRectF(dest.left(), dest.bottom(), dest.width(), -dest.height());
        }
        const QTransform sourceToPicture = QTransform::fromTranslate(-source.left(), -source.top()) *
                                           QTransform::fromScale(dest.width() / source.width(),
                                                                 dest.height() / source.height()) *
                                           QTransform::fromTranslate(dest.left(), dest.top()) * t;
        const QRectF onPicture = sourceToPicture.mapRect(source);
        if (!isFiniteTransform(sourceToPicture) || std::abs(onPicture.left()) > kMaxDeviceCoordinate ||
            std::abs(onPicture.right()) > kMaxDeviceCoordinate || std::abs(onPicture.top()) > kMaxDeviceCoordinate ||
            std::abs(onPicture.bottom()) > kMaxDeviceCoordinate)
            return;
        if (!painter_) {
            addBounds(onPicture);
            return;
        }
        // The pixels it covers, each at the weight of the way it is drawn.
        QPainterPath covered;
        covered.addPolygon(sourceToPicture.map(QPolygonF(source)));
        covered.closeSubpath();
        const bool turned = sourceToPicture.type() >= QTransform::TxRotate;
        const bool blended = opacity < 1 || image.hasAlphaChannel();
        const bool stretched = std::abs(sourceToPicture.m11()) != 1 || std::abs(sourceToPicture.m22()) != 1
                               || rop != gdi::kRopSrcCopy;
        const std::int64_t pixelWork = metafile_cost::blitPixelWork(turned, blended, stretched);
        if (!charge(metafile_cost::kBlitCharge, metafile_cost::fillWorkAt(covered, visibleArea(), pixelWork)))
            return;
        QPainter::CompositionMode mode;
        switch (rop) {
        case gdi::kRopSrcAnd: mode = QPainter::RasterOp_SourceAndDestination; break;
        case gdi::kRopSrcPaint: mode = QPainter::RasterOp_SourceOrDestination; break;
        case gdi::kRopSrcInvert: mode = QPainter::RasterOp_SourceXorDestination; break;
        case gdi::kRopNotSrcCopy: mode = QPainter::RasterOp_NotSource; break;
        case gdi::kRopSrcErase: mode = QPainter::RasterOp_SourceAndNotDestination; break;
        case gdi::kRopNotSrcErase: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
        case gdi::kRopMergePaint: mode = QPainter::RasterOp_NotSourceOrDestination; break;
        default: mode = QPainter::CompositionMode_SourceOver; break; // SRCCOPY and the rest
        }
        painter_->save();
        applyClip();
        painter_->setCompositionMode(mode);
        painter_->setOpacity(std::clamp(opacity, 0.0, 1.0));
        painter_->setTransform(sourceToPicture);
        painter_->drawImage(source, image, source);
        painter_->restore();
        return;
    }

    const QPainterPath area = boxPath(dest, false, t);
    if (!painter_) {
        addBounds(area.controlPointRect());
        return;
    }
    // Pattern operations are charged when their brush fills.
    if (!usesPattern && !chargeFill(area, metafile_cost::kBlitCharge))
        return;
    painter_->save();
    applyClip();
    switch (rop) {
    case gdi::kRopBlackness:
        painter_->fillPath(area, Qt::black);
        break;
    case gdi::kRopWhiteness:
        painter_->fillPath(area, Qt::white);
        break;
    case gdi::kRopDstInvert:
        painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
        painter_->fillPath(area, Qt::white);
        break;
    case gdi::kRopPatInvert:
        painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        fillArea(area, state_.brush);
        break;
    default:
        if (usesPattern)
            fillArea(area, state_.brush); // PATCOPY and the rarer pattern operations
        break;
    }
    painter_->restore();
}

// --- gradients -------------------------------------------------------------

void MetafileDevice::gradientRect(QRectF box, QColor from, QColor to, bool vertical)
{
    if (!canDraw() || inPath_)
        return;
    const QTransform t = toPicture();
    const QRectF b = box.normalized();
    QLinearGradient shade(b.topLeft(), vertical ? b.bottomLeft() : b.topRight());
    shade.setColorAt(0, from);
    shade.setColorAt(1, to);
    QBrush brush(shade);
    brush.setTransform(t);
    paintPictureArea(boxPath(box, false, t), brush, QPainter::CompositionMode_SourceOver);
}

void MetafileDevice::gradientTriangle(const QPolygonF &corners, QColor colour)
{
    if (corners.size() != 3 || !canDraw() || inPath_)
        return;
    QPainterPath area;
    area.addPolygon(mapToPicture(corners, toPicture()));
    area.closeSubpath();
    paintPictureArea(area, colour, QPainter::CompositionMode_SourceOver);
}

// --- regions ---------------------------------------------------------------

void MetafileDevice::fillRegion(const QRegion &region, const MetafileBrush &brush, bool logical)
{
    if (!canDraw() || region.isEmpty())
        return;
    if (!charge(metafile_cost::kRegionCharge, metafile_cost::regionWork(region.rectCount(), 0)))
        return;
    const QRegion mapped = mapRegion(region, logical ? toPicture() : deviceToPicture_);
    QPainterPath area;
    area.addRegion(mapped);
    if (painter_) {
        applyClip();
        applyRop2();
    }
    fillArea(area, brush);
}

void MetafileDevice::frameRegion(const QRegion &region, const MetafileBrush &brush, QSizeF stroke, bool logical)
{
    if (!canDraw() || region.isEmpty())
        return;
    if (!charge(metafile_cost::kRegionCharge, metafile_cost::frameRegionWork(region.rectCount())))
        return;
    const QTransform t = logical ? toPicture() : deviceToPicture_;
    const QRegion mapped = mapRegion(region, t);
    const int w = std::clamp(int(std::lround(std::abs(stroke.width() * (logical ? t.m11() : 1)))), 1, 1 << 16);
    const int h = std::clamp(int(std::lround(std::abs(stroke.height() * (logical ? t.m22() : 1)))), 1, 1 << 16);
    const QRegion inner = mapped.translated(w, 0) & mapped.translated(-w, 0) & mapped.translated(0, h) &
                          mapped.translated(0, -h);
    QPainterPath border;
    border.addRegion(mapped.subtracted(inner));
    if (painter_) {
        applyClip();
        applyRop2();
    }
    fillArea(border, brush);
}

void MetafileDevice::invertRegion(const QRegion &region, bool logical)
{
    if (!canDraw() || region.isEmpty() ||
        !charge(metafile_cost::kRegionCharge, metafile_cost::regionWork(region.rectCount(), 0)))
        return;
    QPainterPath area;
    area.addRegion(mapRegion(region, logical ? toPicture() : deviceToPicture_));
    paintPictureArea(area, Qt::white, QPainter::RasterOp_NotDestination);
}

void MetafileDevice::paintPictureArea(const QPainterPath &area, const QBrush &brush, QPainter::CompositionMode mode)
{
    if (!painter_) {
        addBounds(area.controlPointRect());
        return;
    }
    if (!chargeFill(area))
        return;
    painter_->save();
    applyClip();
    painter_->setCompositionMode(mode);
    painter_->fillPath(area, brush);
    painter_->restore();
}
