#include "source/metafile_device.h"

#include "source/metafile_gdi.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double clampCoordinate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
}

QPointF clampPoint(QPointF p)
{
    return {clampCoordinate(p.x()), clampCoordinate(p.y())};
}

bool isAxisAligned(const QTransform &t)
{
    return t.m12() == 0 && t.m21() == 0;
}

double linearScale(const QTransform &t)
{
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

double determinant(const QTransform &t)
{
    return t.m11() * t.m22() - t.m12() * t.m21();
}

QTransform linearPart(const QTransform &t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
}

// The integer pixel rectangle that GDI's rounding to device coordinates gives.
QRectF roundedRect(QRectF r)
{
    const double x0 = std::round(clampCoordinate(r.left()));
    const double y0 = std::round(clampCoordinate(r.top()));
    const double x1 = std::round(clampCoordinate(r.right()));
    const double y1 = std::round(clampCoordinate(r.bottom()));
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QRect toRegionRect(QRectF r)
{
    const QRectF rounded = roundedRect(r.normalized());
    return QRect(int(rounded.left()), int(rounded.top()), int(rounded.width()), int(rounded.height()));
}

const QRect &unboundedRect()
{
    static const QRect rect(-int(kMaxDeviceCoordinate), -int(kMaxDeviceCoordinate), 2 * int(kMaxDeviceCoordinate),
                            2 * int(kMaxDeviceCoordinate));
    return rect;
}

QColor stockGrey(int level)
{
    return QColor(level, level, level);
}

QPainter::CompositionMode rop2Mode(int rop2)
{
    switch (rop2) {
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination; // R2_NOTMERGEPEN
    case 3: return QPainter::RasterOp_NotSourceAndDestination;    // R2_MASKNOTPEN
    case 4: return QPainter::RasterOp_NotSource;                  // R2_NOTCOPYPEN
    case 5: return QPainter::RasterOp_SourceAndNotDestination;    // R2_MASKPENNOT
    case 6: return QPainter::RasterOp_NotDestination;             // R2_NOT
    case 7: return QPainter::RasterOp_SourceXorDestination;       // R2_XORPEN
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;  // R2_NOTMASKPEN
    case 9: return QPainter::RasterOp_SourceAndDestination;       // R2_MASKPEN
    case 10: return QPainter::RasterOp_NotSourceXorDestination;   // R2_NOTXORPEN
    case 12: return QPainter::RasterOp_NotSourceOrDestination;    // R2_MERGENOTPEN
    case 14: return QPainter::RasterOp_SourceOrNotDestination;    // R2_MERGEPENNOT
    case 15: return QPainter::RasterOp_SourceOrDestination;       // R2_MERGEPEN
    default: return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle hatchStyle(std::uint32_t hatch)
{
    switch (hatch) {
    case gdi::kHsHorizontal: return Qt::HorPattern;
    case gdi::kHsVertical: return Qt::VerPattern;
    case gdi::kHsFDiagonal: return Qt::BDiagPattern;
    case gdi::kHsBDiagonal: return Qt::FDiagPattern;
    case gdi::kHsCross: return Qt::CrossPattern;
    case gdi::kHsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// The picture-pixel region covered by `logical` under `t`.
QRegion mapRegion(const QRegion &logical, const QTransform &t)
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

} // namespace

MetafileDevice::MetafileDevice(QPainter *painter, const QTransform &deviceToPicture, QSizeF devicePixelsPerMm)
    : painter_(painter), deviceToPicture_(deviceToPicture), pixelsPerMm_(devicePixelsPerMm)
{
    if (painter_) {
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        pictureClip_ = painter_->hasClipping() ? painter_->clipRegion() : QRegion(unboundedRect());
    }
}

// --- state -----------------------------------------------------------------

void MetafileDevice::saveState()
{
    if (saved_.size() < std::size_t(kMaxSavedStates))
        saved_.push_back(state_);
}

void MetafileDevice::restoreState(int index)
{
    const auto depth = std::int64_t(saved_.size());
    const std::int64_t target = index < 0 ? depth + index : std::int64_t(index) - 1;
    if (index == 0 || target < 0 || target >= depth)
        return;
    state_ = saved_[std::size_t(target)];
    saved_.resize(std::size_t(target));
}

void MetafileDevice::selectObject(const MetafileObject &object)
{
    if (const auto *pen = std::get_if<MetafilePen>(&object))
        state_.pen = *pen;
    else if (const auto *brush = std::get_if<MetafileBrush>(&object))
        state_.brush = *brush;
    else if (const auto *font = std::get_if<MetafileFont>(&object))
        state_.font = *font;
    else if (const auto *region = std::get_if<MetafileRegion>(&object))
        selectClipLogicalRegion(region->region);
}

void MetafileDevice::selectStockObject(std::uint32_t stock)
{
    auto solidBrush = [](QColor c) {
        MetafileBrush b;
        b.colour = c;
        return b;
    };
    auto stockFont = [](QString face, int height) {
        MetafileFont f;
        f.face = std::move(face);
        f.height = height;
        return f;
    };
    switch (stock) {
    case gdi::kWhiteBrush: state_.brush = solidBrush(Qt::white); break;
    case gdi::kLtGrayBrush: state_.brush = solidBrush(stockGrey(0xC0)); break;
    case gdi::kGrayBrush: state_.brush = solidBrush(stockGrey(0x80)); break;
    case gdi::kDkGrayBrush: state_.brush = solidBrush(stockGrey(0x40)); break;
    case gdi::kBlackBrush: state_.brush = solidBrush(Qt::black); break;
    case gdi::kNullBrush: state_.brush = MetafileBrush{gdi::kBsNull, 0, Qt::white, {}}; break;
    case gdi::kDcBrush: state_.brush = solidBrush(Qt::white); break;
    case gdi::kWhitePen: state_.pen = MetafilePen{gdi::kPsSolid, 0, Qt::white}; break;
    case gdi::kBlackPen:
    case gdi::kDcPen: state_.pen = MetafilePen{gdi::kPsSolid, 0, Qt::black}; break;
    case gdi::kNullPen: state_.pen = MetafilePen{gdi::kPsNull, 0, Qt::black}; break;
    case gdi::kOemFixedFont:
    case gdi::kAnsiFixedFont:
    case gdi::kSystemFixedFont: state_.font = stockFont(QStringLiteral("Monospace"), 16); break;
    case gdi::kAnsiVarFont:
    case gdi::kSystemFont:
    case gdi::kDeviceDefaultFont: state_.font = stockFont(QStringLiteral("Sans Serif"), 16); break;
    case gdi::kDefaultGuiFont: state_.font = stockFont(QStringLiteral("Sans Serif"), -11); break;
    default: break;
    }
}

void MetafileDevice::setMapMode(int mode)
{
    ::setMapMode(state_.mapping, mode, pixelsPerMm_);
}

void MetafileDevice::setWindowExt(double width, double height)
{
    ::setWindowExt(state_.mapping, width, height, pixelsPerMm_);
}

void MetafileDevice::setViewportExt(double width, double height)
{
    ::setViewportExt(state_.mapping, width, height, pixelsPerMm_);
}

// --- mapping ---------------------------------------------------------------

QTransform MetafileDevice::toPicture() const
{
    return state_.mapping.world * pageTransform(state_.mapping) * deviceToPicture_;
}

bool MetafileDevice::canDraw() const
{
    const QTransform t = toPicture();
    return isFiniteTransform(t) && !(t.type() == QTransform::TxProject) && determinant(t) != 0 && std::isfinite(determinant(t));
}

QPainterPath MetafileDevice::mapToPicture(const QPainterPath &logical, const QTransform &t) const
{
    QPainterPath mapped = t.map(logical);
    for (int i = 0; i < mapped.elementCount(); ++i) {
        const QPainterPath::Element e = mapped.elementAt(i);
        const QPointF p = clampPoint(QPointF(e.x, e.y));
        if (p.x() != e.x || p.y() != e.y)
            mapped.setElementPositionAt(i, p.x(), p.y());
    }
    return mapped;
}

QPolygonF MetafileDevice::mapToPicture(const QPolygonF &logical, const QTransform &t) const
{
    QPolygonF mapped = t.map(logical);
    for (QPointF &p : mapped)
        p = clampPoint(p);
    return mapped;
}

QPointF MetafileDevice::mapPoint(QPointF logical) const
{
    return clampPoint(toPicture().map(logical));
}

// A rectangle's outline in picture pixels. GDI leaves out the right and bottom
// edges: with an axis-aligned mapping the area fills [left, right) and the
// outline runs through the last pixels inside it.
QPainterPath MetafileDevice::boxPath(QRectF box, bool forStroke, const QTransform &t) const
{
    QPainterPath path;
    if (isAxisAligned(t)) {
        QRectF r = roundedRect(t.mapRect(box.normalized()));
        if (forStroke)
            r.adjust(0, 0, -1, -1);
        path.addRect(r);
        return path;
    }
    QPainterPath logical;
    logical.addRect(box.normalized());
    return mapToPicture(logical, t);
}

// --- drawing primitives ----------------------------------------------------

bool MetafileDevice::opaqueBackground() const
{
    return state_.bkMode == gdi::kOpaque;
}

void MetafileDevice::addBounds(const QRectF &rect)
{
    const QRectF r = rect.normalized();
    if (r.isNull() && r.topLeft().isNull())
        return;
    bounds_ = bounds_.isNull() ? r : bounds_.united(r);
}

void MetafileDevice::applyClip()
{
    if (state_.clip)
        painter_->setClipRegion(state_.clip->intersected(pictureClip_));
    else
        painter_->setClipRegion(pictureClip_);
}

void MetafileDevice::applyRop2()
{
    painter_->setCompositionMode(rop2Mode(state_.rop2));
}

QColor MetafileDevice::ropColour(QColor colour) const
{
    if (state_.rop2 == gdi::kR2Black)
        return Qt::black;
    if (state_.rop2 == gdi::kR2White)
        return Qt::white;
    return colour;
}

void MetafileDevice::fillArea(const QPainterPath &area, const MetafileBrush &brush)
{
    if (brush.style == gdi::kBsNull)
        return;
    QPainterPath filled = area;
    filled.setFillRule(state_.polyFillMode == gdi::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    if (!painter_) {
        addBounds(filled.controlPointRect());
        return;
    }
    if (brush.style == gdi::kBsHatched) {
        if (opaqueBackground())
            painter_->fillPath(filled, ropColour(state_.bkColour));
        painter_->fillPath(filled, QBrush(ropColour(brush.colour), hatchStyle(brush.hatch)));
    } else if ((brush.style == gdi::kBsDibPatternPt || brush.style == gdi::kBsPattern) && !brush.pattern.isNull()) {
        painter_->fillPath(filled, QBrush(brush.pattern));
    } else {
        painter_->fillPath(filled, ropColour(brush.colour));
    }
}

QPen MetafileDevice::pictureDevicePen(const QTransform &t) const
{
    const MetafilePen &pen = state_.pen;
    const std::uint32_t style = pen.style & gdi::kPsStyleMask;
    if (style == gdi::kPsNull)
        return QPen(Qt::NoPen);
    const bool geometric = (pen.style & gdi::kPsGeometric) != 0;
    const double width = std::min(pen.width * linearScale(t), kMaxPenPixels);
    QPen out(ropColour(pen.colour));
    const bool cosmetic = pen.width == 0 || !(width > 1);
    if (cosmetic) {
        out.setWidthF(1);
        out.setCosmetic(true);
    } else {
        out.setWidthF(width);
    }
    // Old-style pens wider than one unit are always solid.
    if (cosmetic || geometric || pen.width <= 1) {
        switch (style) {
        case gdi::kPsDash: out.setDashPattern({18, 6}); break;
        case gdi::kPsDot: out.setDashPattern({3, 3}); break;
        case gdi::kPsDashDot: out.setDashPattern({9, 6, 3, 6}); break;
        case gdi::kPsDashDotDot: out.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        case gdi::kPsAlternate: out.setDashPattern({1, 1}); break;
        default: break;
        }
    }
    switch (pen.style & gdi::kPsEndCapMask) {
    case gdi::kPsEndCapSquare: out.setCapStyle(Qt::SquareCap); break;
    case gdi::kPsEndCapFlat: out.setCapStyle(Qt::FlatCap); break;
    default: out.setCapStyle(Qt::RoundCap); break;
    }
    switch (pen.style & gdi::kPsJoinMask) {
    case gdi::kPsJoinBevel: out.setJoinStyle(Qt::BevelJoin); break;
    case gdi::kPsJoinMiter: out.setJoinStyle(Qt::MiterJoin); break;
    default: out.setJoinStyle(Qt::RoundJoin); break;
    }
    return out;
}

void MetafileDevice::strokeLine(const QPainterPath &line)
{
    const QPen pen = pictureDevicePen(toPicture());
    if (pen.style() == Qt::NoPen)
        return;
    if (!painter_) {
        const double half = pen.isCosmetic() ? 1 : pen.widthF() / 2;
        addBounds(line.controlPointRect().adjusted(-half, -half, half, half));
        return;
    }
    if (pen.style() == Qt::CustomDashLine && opaqueBackground()) {
        QPen gaps = pen;
        gaps.setStyle(Qt::SolidLine);
        gaps.setColor(ropColour(state_.bkColour));
        painter_->strokePath(line, gaps);
    }
    painter_->strokePath(line, pen);
}

void MetafileDevice::drawFigure(const QPainterPath &fill, const QPainterPath &stroke, bool closed)
{
    if (inPath_) {
        path_.addPath(closed ? fill : stroke);
        pathFigureOpen_ = false;
        return;
    }
    if (state_.rop2 == gdi::kR2Nop)
        return;
    if (painter_) {
        applyClip();
        applyRop2();
    }
    if (closed)
        fillArea(fill, state_.brush);
    strokeLine(stroke);
}

void MetafileDevice::startFigureAtPosition()
{
    if (inPath_ && !pathFigureOpen_) {
        path_.moveTo(mapPoint(state_.position));
        pathFigureOpen_ = true;
    }
}

// --- figures ---------------------------------------------------------------

void MetafileDevice::moveTo(QPointF point)
{
    state_.position = point;
    if (inPath_) {
        path_.moveTo(mapPoint(point));
        pathFigureOpen_ = true;
    }
}

void MetafileDevice::lineTo(QPointF point)
{
    polylineTo(QPolygonF({point}));
}

void MetafileDevice::polyline(const QPolygonF &points)
{
    if (points.size() < 2 || !canDraw())
        return;
    const QPolygonF mapped = mapToPicture(points, toPicture());
    if (inPath_) {
        path_.moveTo(mapped.first());
        for (qsizetype i = 1; i < mapped.size(); ++i)
            path_.lineTo(mapped[i]);
        pathFigureOpen_ = true;
        return;
    }
    QPainterPath line;
    line.addPolygon(mapped);
    drawFigure(line, line, false);
}

void MetafileDevice::polylineTo(const QPolygonF &points)
{
    if (points.isEmpty())
        return;
    if (canDraw()) {
        if (inPath_) {
            startFigureAtPosition();
            for (const QPointF &p : points)
                path_.lineTo(mapPoint(p));
        } else {
            QPolygonF all;
            all.reserve(points.size() + 1);
            all << state_.position << points;
            QPainterPath line;
            line.addPolygon(mapToPicture(all, toPicture()));
            drawFigure(line, line, false);
        }
    }
    state_.position = points.last();
}

void MetafileDevice::polygon(const QPolygonF &points)
{
    if (points.size() < 2 || !canDraw())
        return;
    QPainterPath shape;
    shape.addPolygon(mapToPicture(points, toPicture()));
    shape.closeSubpath();
    drawFigure(shape, shape, true);
}

void MetafileDevice::polyPolygon(const std::vector<QPolygonF> &polygons)
{
    if (!canDraw())
        return;
    const QTransform t = toPicture();
    QPainterPath shape;
    for (const QPolygonF &polygon : polygons) {
        if (polygon.size() < 2)
            continue;
        shape.addPolygon(mapToPicture(polygon, t));
        shape.closeSubpath();
    }
    if (!shape.isEmpty())
        drawFigure(shape, shape, true);
}

void MetafileDevice::polyPolyline(const std::vector<QPolygonF> &polylines)
{
    for (const QPolygonF &line : polylines)
        polyline(line);
}

void MetafileDevice::polyBezier(const QPolygonF &points)
{
    if (points.size() < 4 || !canDraw())
        return;
    const QPolygonF mapped = mapToPicture(points, toPicture());
    QPainterPath curve(mapped.first());
    for (qsizetype i = 1; i + 2 < mapped.size(); i += 3)
        curve.cubicTo(mapped[i], mapped[i + 1], mapped[i + 2]);
    if (inPath_) {
        path_.addPath(curve);
        pathFigureOpen_ = true;
        return;
    }
    drawFigure(curve, curve, false);
}

void MetafileDevice::polyBezierTo(const QPolygonF &points)
{
    if (points.size() < 3)
        return;
    QPolygonF all;
    all.reserve(points.size() + 1);
    all << state_.position << points;
    const qsizetype used = 1 + (points.size() / 3) * 3;
    if (canDraw()) {
        const QPolygonF mapped = mapToPicture(all, toPicture());
        if (inPath_) {
            startFigureAtPosition();
            for (qsizetype i = 1; i + 2 < used; i += 3)
                path_.cubicTo(mapped[i], mapped[i + 1], mapped[i + 2]);
        } else {
            QPainterPath curve(mapped.first());
            for (qsizetype i = 1; i + 2 < used; i += 3)
                curve.cubicTo(mapped[i], mapped[i + 1], mapped[i + 2]);
            drawFigure(curve, curve, false);
        }
    }
    state_.position = all[used - 1];
}

void MetafileDevice::rectangle(QRectF box)
{
    if (!canDraw())
        return;
    const QTransform t = toPicture();
    drawFigure(boxPath(box, false, t), boxPath(box, true, t), true);
}

void MetafileDevice::roundRect(QRectF box, QSizeF corner)
{
    if (!canDraw())
        return;
    const QTransform t = toPicture();
    const QRectF b = box.normalized();
    const double rx = std::min(std::abs(corner.width()) / 2, b.width() / 2);
    const double ry = std::min(std::abs(corner.height()) / 2, b.height() / 2);
    QPainterPath fill;
    QPainterPath stroke;
    if (isAxisAligned(t)) {
        const QRectF r = roundedRect(t.mapRect(b));
        const double prx = rx * std::abs(t.m11());
        const double pry = ry * std::abs(t.m22());
        fill.addRoundedRect(r, prx, pry);
        stroke.addRoundedRect(r.adjusted(0, 0, -1, -1), prx, pry);
    } else {
        QPainterPath logical;
        logical.addRoundedRect(b, rx, ry);
        fill = mapToPicture(logical, t);
        stroke = fill;
    }
    drawFigure(fill, stroke, true);
}

void MetafileDevice::ellipse(QRectF box)
{
    if (!canDraw())
        return;
    const QTransform t = toPicture();
    QPainterPath shape;
    if (isAxisAligned(t)) {
        shape.addEllipse(roundedRect(t.mapRect(box.normalized())).adjusted(0, 0, -1, -1));
    } else {
        QPainterPath logical;
        logical.addEllipse(box.normalized());
        shape = mapToPicture(logical, t);
    }
    drawFigure(shape, shape, true);
}

// The arc runs counter-clockwise (as seen in the picture) from where the ray
// from the centre through `start` meets the ellipse to where the ray through
// `end` does; the same point twice gives the whole ellipse.
QPainterPath MetafileDevice::arcPath(QRectF box, QPointF start, QPointF end, ArcKind kind, QPointF *arcEnd) const
{
    const QRectF b = box.normalized();
    const QPointF c = b.center();
    const double rx = b.width() / 2;
    const double ry = b.height() / 2;
    auto angleOf = [&](QPointF p) {
        // Degrees counter-clockwise on a y-down plane, as QPainterPath takes them.
        return -std::atan2((p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / std::numbers::pi;
    };
    const double a0 = angleOf(start);
    const double a1 = angleOf(end);
    // A mapping that mirrors turns the logical direction round on the picture.
    bool clockwise = state_.clockwiseArcs;
    if (determinant(toPicture()) < 0)
        clockwise = !clockwise;
    double sweep;
    if (clockwise) {
        sweep = -std::fmod(a0 - a1 + 720.0, 360.0);
        if (sweep == 0)
            sweep = -360;
    } else {
        sweep = std::fmod(a1 - a0 + 720.0, 360.0);
        if (sweep == 0)
            sweep = 360;
    }
    QPainterPath logical;
    const double r0 = a0 * std::numbers::pi / 180.0;
    const QPointF arcStart(c.x() + rx * std::cos(r0), c.y() - ry * std::sin(r0));
    const double r1 = (a0 + sweep) * std::numbers::pi / 180.0;
    if (arcEnd)
        *arcEnd = QPointF(c.x() + rx * std::cos(r1), c.y() - ry * std::sin(r1));
    if (kind == ArcKind::Pie) {
        logical.moveTo(c);
        logical.lineTo(arcStart);
    } else if (kind == ArcKind::ArcTo) {
        logical.moveTo(state_.position);
        logical.lineTo(arcStart);
    } else {
        logical.moveTo(arcStart);
    }
    logical.arcTo(b, a0, sweep);
    if (kind == ArcKind::Pie || kind == ArcKind::Chord)
        logical.closeSubpath();
    return logical;
}

void MetafileDevice::arc(QRectF box, QPointF start, QPointF end, ArcKind kind)
{
    const QRectF b = box.normalized();
    if (b.width() == 0 || b.height() == 0 || !canDraw())
        return;
    QPointF arcEnd;
    const QPainterPath shape = mapToPicture(arcPath(b, start, end, kind, &arcEnd), toPicture());
    const bool closed = kind == ArcKind::Pie || kind == ArcKind::Chord;
    if (inPath_ && kind == ArcKind::ArcTo) {
        startFigureAtPosition();
        path_.connectPath(shape);
        pathFigureOpen_ = true;
    } else {
        drawFigure(shape, shape, closed);
    }
    if (kind == ArcKind::ArcTo)
        state_.position = arcEnd;
}

void MetafileDevice::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || !canDraw())
        return;
    // Sweeps past a full turn draw the same circle again.
    const double sweep = std::clamp(sweepDegrees, -720.0, 720.0);
    const double start = std::fmod(startDegrees, 360.0);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double r0 = start * std::numbers::pi / 180.0;
    const double r1 = (start + sweep) * std::numbers::pi / 180.0;
    const QPointF arcStart(centre.x() + radius * std::cos(r0), centre.y() - radius * std::sin(r0));
    const QPointF arcEnd(centre.x() + radius * std::cos(r1), centre.y() - radius * std::sin(r1));
    QPainterPath logical(state_.position);
    logical.lineTo(arcStart);
    logical.arcTo(box, start, sweep);
    const QPainterPath shape = mapToPicture(logical, toPicture());
    if (inPath_) {
        startFigureAtPosition();
        path_.connectPath(shape);
        pathFigureOpen_ = true;
    } else {
        drawFigure(shape, shape, false);
    }
    state_.position = arcEnd;
}

void MetafileDevice::setPixel(QPointF point, QColor colour)
{
    if (!canDraw())
        return;
    const QPointF p = mapPoint(point);
    const QRectF pixel(std::floor(p.x()), std::floor(p.y()), 1, 1);
    if (!painter_) {
        addBounds(pixel);
        return;
    }
    applyClip();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(pixel, colour);
}

// --- text ------------------------------------------------------------------

void MetafileDevice::text(QPointF reference, const MetafileTextRun &run, std::uint32_t options,
                          const std::optional<QRectF> &clipRect, bool advancedGraphics)
{
    if (!canDraw())
        return;
    const QTransform t = toPicture();
    if (clipRect && (options & gdi::kEtoOpaque) && !inPath_) {
        const QPainterPath box = boxPath(*clipRect, false, t);
        if (!painter_) {
            addBounds(box.controlPointRect());
        } else {
            applyClip();
            painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter_->fillPath(box, state_.bkColour);
        }
    }
    if (run.units.empty())
        return;

    const MetafileFont &font = state_.font;
    const bool updateCp = (state_.textAlign & gdi::kTaUpdateCp) != 0;
    const QPointF ref = updateCp ? state_.position : reference;

    // The text's own frame in logical units: x along the baseline, y down the
    // glyphs. Compatible mode keeps text upright whatever the mapping flips.
    const double e = font.escapement / 10.0 * std::numbers::pi / 180.0;
    const QPointF along(std::cos(e), -std::sin(e));
    const QPointF down(std::sin(e), std::cos(e));
    const QTransform linear = linearPart(t);
    QPointF b;
    QPointF g;
    if (advancedGraphics) {
        b = linear.map(along);
        g = linear.map(down);
    } else {
        const double sx = std::hypot(linear.m11(), linear.m12());
        const double sy = std::hypot(linear.m21(), linear.m22());
        b = along * sx;
        g = down * sy;
    }
    const double gLength = std::hypot(g.x(), g.y());
    const double logicalHeight = font.height != 0 ? std::abs(double(font.height)) : 12.0 / gLength;
    const double glyphPixels = logicalHeight * gLength;
    if (!std::isfinite(glyphPixels) || glyphPixels < 0.5)
        return;
    int pixelSize = int(std::clamp(std::round(glyphPixels), 1.0, double(kMaxTextPixels)));

    QFont qfont(font.face.isEmpty() ? QStringLiteral("Sans Serif") : font.face);
    qfont.setPixelSize(pixelSize);
    qfont.setWeight(QFont::Weight(std::clamp(font.weight == 0 ? 400 : font.weight, 1, 1000)));
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    qfont.setStrikeOut(font.strikeOut);
    qfont.setKerning(false);
    if (font.height > 0) {
        // A positive height is the cell height (ascent + descent), not the em.
        const double cell = QFontMetricsF(qfont).height();
        if (cell > 0) {
            pixelSize = int(std::clamp(std::round(pixelSize * pixelSize / cell), 1.0, double(kMaxTextPixels)));
            qfont.setPixelSize(pixelSize);
        }
    }
    const QFontMetricsF metrics(qfont);
    const double k = pixelSize / logicalHeight; // text units per logical unit

    const QPointF p = t.map(ref);
    const QTransform frame(b.x() / k, b.y() / k, g.x() / k, g.y() / k, p.x(), p.y());
    if (!isFiniteTransform(frame) || std::abs(p.x()) > kMaxDeviceCoordinate ||
        std::abs(p.y()) > kMaxDeviceCoordinate || std::hypot(b.x(), b.y()) / k > kMaxDeviceCoordinate)
        return;

    std::vector<double> advances;
    advances.reserve(run.units.size());
    double total = 0;
    for (std::size_t i = 0; i < run.units.size(); ++i) {
        double a = i < run.advances.size() ? run.advances[i] * k : metrics.horizontalAdvance(run.units[i]);
        a += state_.textCharExtra * k;
        if (!std::isfinite(a))
            a = 0;
        a = std::clamp(a, -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
        advances.push_back(a);
        total += a;
    }
    double x0 = 0;
    switch (state_.textAlign & gdi::kTaHorizontalMask) {
    case gdi::kTaRight: x0 = -total; break;
    case gdi::kTaCenter: x0 = -total / 2; break;
    default: break;
    }
    double baseline = metrics.ascent();
    switch (state_.textAlign & gdi::kTaVerticalMask) {
    case gdi::kTaBaseline: baseline = 0; break;
    case gdi::kTaBottom: baseline = -metrics.descent(); break;
    default: break;
    }
    const QRectF textBox(x0, baseline - metrics.ascent(), total, metrics.ascent() + metrics.descent());

    if (updateCp) {
        const double endX = (state_.textAlign & gdi::kTaHorizontalMask) == gdi::kTaRight    ? x0
                            : (state_.textAlign & gdi::kTaHorizontalMask) == gdi::kTaCenter ? 0
                                                                                              : x0 + total;
        bool invertible = false;
        const QTransform back = t.inverted(&invertible);
        if (invertible) {
            const QPointF cp = back.map(frame.map(QPointF(endX, 0)));
            if (std::isfinite(cp.x()) && std::isfinite(cp.y()))
                state_.position = cp;
        }
    }

    if (inPath_) {
        QPainterPath glyphs;
        double x = x0;
        for (std::size_t i = 0; i < run.units.size(); ++i) {
            glyphs.addText(QPointF(x, baseline), qfont, run.units[i]);
            x += advances[i];
        }
        path_.addPath(mapToPicture(glyphs, frame));
        pathFigureOpen_ = false;
        return;
    }
    if (!painter_) {
        addBounds(frame.mapRect(textBox));
        return;
    }
    if (state_.rop2 == gdi::kR2Nop)
        return;

    painter_->save();
    applyClip();
    if (clipRect && (options & gdi::kEtoClipped))
        painter_->setClipPath(boxPath(*clipRect, false, t), Qt::IntersectClip);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->setTransform(frame);
    if (opaqueBackground())
        painter_->fillRect(textBox, state_.bkColour);
    painter_->setFont(qfont);
    painter_->setPen(ropColour(state_.textColour));
    if (run.advances.empty() && state_.textCharExtra == 0) {
        QString all;
        for (const QString &unit : run.units)
            all += unit;
        painter_->drawText(QPointF(x0, baseline), all);
    } else {
        double x = x0;
        for (std::size_t i = 0; i < run.units.size(); ++i) {
            painter_->drawText(QPointF(x, baseline), run.units[i]);
            x += advances[i];
        }
    }
    painter_->restore();
}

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

// --- regions ---------------------------------------------------------------

void MetafileDevice::fillRegion(const QRegion &region, const MetafileBrush &brush, bool logical)
{
    if (!canDraw() || region.isEmpty())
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
    if (!canDraw() || region.isEmpty())
        return;
    QPainterPath area;
    area.addRegion(mapRegion(region, logical ? toPicture() : deviceToPicture_));
    if (!painter_) {
        addBounds(area.controlPointRect());
        return;
    }
    painter_->save();
    applyClip();
    painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
    painter_->fillPath(area, Qt::white);
    painter_->restore();
}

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
    clipWith(QRegion(path.toFillPolygon().toPolygon(), path.fillRule()), mode);
}

// --- clipping --------------------------------------------------------------

void MetafileDevice::clipWith(const QRegion &region, int mode)
{
    const QRegion current = state_.clip.value_or(QRegion(unboundedRect()));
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
