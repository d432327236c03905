#include "source/metafile/metafile_device.h"

#include "source/file_bytes.h"
#include "source/metafile/metafile_dib.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_geometry.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace metafile_geometry;

namespace {

QColor stockGrey(int level)
{
    return QColor(level, level, level);
}

QPainter::CompositionMode rop2Mode(int rop2)
{
    switch (rop2) {
    case gdi::kR2NotMergePen: return QPainter::RasterOp_NotSourceAndNotDestination;
    case gdi::kR2MaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case gdi::kR2NotCopyPen: return QPainter::RasterOp_NotSource;
    case gdi::kR2MaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case gdi::kR2Not: return QPainter::RasterOp_NotDestination;
    case gdi::kR2XorPen: return QPainter::RasterOp_SourceXorDestination;
    case gdi::kR2NotMaskPen: return QPainter::RasterOp_NotSourceOrNotDestination;
    case gdi::kR2MaskPen: return QPainter::RasterOp_SourceAndDestination;
    case gdi::kR2NotXorPen: return QPainter::RasterOp_NotSourceXorDestination;
    case gdi::kR2MergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case gdi::kR2MergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case gdi::kR2MergePen: return QPainter::RasterOp_SourceOrDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle hatchStyle(std::uint32_t hatch)
{
    switch (hatch) {
    case gdi::kHsHorizontal: return Qt::HorPattern;
    case gdi::kHsVertical: return Qt::VerPattern;
    case gdi::kHsFDiagonal: return Qt::FDiagPattern; // falling to the right
    case gdi::kHsBDiagonal: return Qt::BDiagPattern; // rising to the right
    case gdi::kHsCross: return Qt::CrossPattern;
    case gdi::kHsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

} // namespace

MetafileDevice::MetafileDevice(QPainter *painter, const QTransform &deviceToPicture, QSizeF devicePixelsPerMm,
                               std::int64_t dibPixelBudget)
    : painter_(painter), deviceToPicture_(deviceToPicture), pixelsPerMm_(devicePixelsPerMm),
      dibPixelBudget_(dibPixelBudget)
{
    if (painter_) {
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        pictureClip_ = painter_->hasClipping() ? painter_->clipRegion() : QRegion(unboundedRect());
        paintable_ = pictureClip_.boundingRect();
        if (const QPaintDevice *target = painter_->device())
            paintable_ &= QRect(0, 0, target->width(), target->height());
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

const QPolygonF &MetafileDevice::mapPoints(const MetafilePoints &points, const QTransform &t, const QPointF *lead)
{
    mapped_.resize(0); // keeps what it holds room for
    mapped_.reserve(qsizetype(points.size() + (lead ? 1 : 0)));
    if (lead)
        mapped_.append(clampPoint(t.map(*lead)));
    for (std::size_t i = 0; i < points.size(); ++i)
        mapped_.append(clampPoint(t.map(points[i])));
    return mapped_;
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

bool MetafileDevice::chargeFill(const QPainterPath &pictureArea, metafile_cost::Charge kind)
{
    return charge(kind, metafile_cost::fillWork(pictureArea, visibleArea()));
}

bool MetafileDevice::chargeStroke(const QPainterPath &line, const QPen &pen)
{
    const bool dashed = pen.style() == Qt::CustomDashLine;
    return charge(metafile_cost::kStrokeCharge,
                  metafile_cost::strokeWork(line, pen.isCosmetic() ? 0 : pen.widthF(), dashed, visibleArea()));
}

// The painter takes the clip as it is each time: its rectangles are charged.
void MetafileDevice::applyClip()
{
    if (state_.clip) {
        charge(metafile_cost::kClipCharge,
               metafile_cost::regionWork(state_.clip->rectCount(), pictureClip_.rectCount()));
        painter_->setClipRegion(state_.clip->intersected(pictureClip_));
    } else {
        painter_->setClipRegion(pictureClip_);
    }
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
    QPainterPath filled = area; // shares the elements while the rule is the same
    const Qt::FillRule rule = state_.polyFillMode == gdi::kWinding ? Qt::WindingFill : Qt::OddEvenFill;
    if (filled.fillRule() != rule)
        filled.setFillRule(rule);
    if (!painter_) {
        addBounds(filled.controlPointRect());
        return;
    }
    // The background of hatches is one solid fill more.
    const bool patterned = (brush.style == gdi::kBsDibPatternPt || brush.style == gdi::kBsPattern) && !brush.pattern.isNull();
    const std::int64_t pixelWork =
        metafile_cost::brushFillPixelWork(brush.style == gdi::kBsHatched, patterned, state_.rop2 != gdi::kR2CopyPen);
    const bool background = brush.style == gdi::kBsHatched && opaqueBackground();
    if ((background && !chargeFill(filled)) ||
        !charge(metafile_cost::kFillCharge, metafile_cost::fillWorkAt(filled, visibleArea(), pixelWork)))
        return;
    if (brush.style == gdi::kBsHatched) {
        if (opaqueBackground())
            painter_->fillPath(filled, ropColour(state_.bkColour));
        painter_->fillPath(filled, QBrush(ropColour(brush.colour), hatchStyle(brush.hatch)));
    } else if (patterned) {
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
    double width = pen.width * linearScale(t);
    width = std::isfinite(width) ? std::min(width, kMaxPenPixels) : 0;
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
    const double half = pen.isCosmetic() ? 1 : pen.widthF() / 2;
    const QRectF covered = line.controlPointRect().adjusted(-half, -half, half, half);
    if (!painter_) {
        addBounds(covered);
        return;
    }
    const bool withGaps = pen.style() == Qt::CustomDashLine && opaqueBackground(); // drawn solid first
    if (!chargeStroke(line, pen) || (withGaps && !chargeStroke(line, QPen(pen.brush(), pen.widthF()))))
        return;
    if (withGaps) {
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
    paintFigure(fill, stroke, closed);
}

void MetafileDevice::paintFigure(const QPainterPath &fill, const QPainterPath &stroke, bool closed)
{
    if (closed)
        fillArea(fill, state_.brush);
    strokeLine(stroke);
}

namespace {

// Figures of fewer points are built before they are charged; larger ones
// are first walked for a floor of their charge.
constexpr std::size_t kMinPointsWalkedFirst = 1024;
// Points walked between two lettings go of the record's pages behind them.
constexpr std::size_t kReleasedPoints = 8192;

// Calls `run(part)` for each run of `points` a figure draws: all of them
// when `counts` is null, else consecutive runs of counts[i] points, leaving
// out those of fewer than two (they draw nothing).
template <typename F>
void forEachRun(const MetafilePoints &points, const RecordIntegers *counts, F &&run)
{
    if (!counts) {
        run(points);
        return;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < counts->size(); ++i) {
        const auto n = std::size_t((*counts)[i]);
        if (n >= 2)
            run(points.mid(at, n));
        at += n;
    }
}

} // namespace

bool MetafileDevice::refusedUnbuilt(const MetafilePoints &points, const RecordIntegers *counts, const QPointF *lead,
                                    bool closed, const QTransform &t)
{
    if (budget_.exhausted())
        return true;
    // A small figure costs little to build: its exact charge decides.
    std::size_t total = lead ? 1 : 0;
    forEachRun(points, counts, [&](const MetafilePoints &run) { total += run.size(); });
    if (total < kMinPointsWalkedFirst)
        return false;
    const bool fills = closed && state_.brush.style != gdi::kBsNull;
    const QPen pen = fills ? QPen() : pictureDevicePen(t);
    if (!fills && pen.style() == Qt::NoPen)
        return true;
    metafile_cost::FigureWorkFloor floor(visibleArea(), fills || pen.isCosmetic() ? 0 : pen.widthF());
    const QPointF *first = lead;
    forEachRun(points, counts, [&](const MetafilePoints &run) {
        floor.startRun();
        if (first)
            floor.add(clampPoint(t.map(*first)));
        first = nullptr;
        for (std::size_t i = 0; i < run.size(); ++i) {
            floor.add(clampPoint(t.map(run[i])));
            // A long record is not kept resident whole for this walk.
            if (recordFile_ && (i + 1) % kReleasedPoints == 0)
                recordFile_->release(run.bytes(i + 1 - kReleasedPoints, kReleasedPoints));
        }
    });
    const std::int64_t least = fills ? floor.fill() : floor.stroke(pen.style() == Qt::CustomDashLine);
    if (least <= budget_.left())
        return false;
    // Refused, as the built figure's charge would be: the playback ends.
    charge(fills ? metafile_cost::kFillCharge : metafile_cost::kStrokeCharge, least);
    return true;
}

void MetafileDevice::drawPointFigure(const MetafilePoints &points, const RecordIntegers *counts, const QPointF *lead,
                                     bool closed)
{
    if (state_.rop2 == gdi::kR2Nop)
        return;
    const QTransform t = toPicture();
    if (painter_) {
        applyClip();
        applyRop2();
        if (refusedUnbuilt(points, counts, lead, closed, t))
            return;
    }
    std::size_t elements = lead ? 1 : 0;
    forEachRun(points, counts, [&](const MetafilePoints &run) { elements += run.size() + (closed ? 1 : 0); });
    QPainterPath path;
    path.reserve(int(std::min<std::size_t>(elements, std::size_t(std::numeric_limits<int>::max()))));
    const QPointF *first = lead;
    forEachRun(points, counts, [&](const MetafilePoints &run) {
        path.addPolygon(mapPoints(run, t, first));
        first = nullptr;
        if (closed)
            path.closeSubpath();
    });
    paintFigure(path, path, closed);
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
    polylineTo(MetafilePoints(std::span(&point, 1)));
}

void MetafileDevice::polyline(const MetafilePoints &points)
{
    if (points.size() < 2 || !canDraw())
        return;
    if (inPath_) {
        const QPolygonF &mapped = mapPoints(points, toPicture());
        path_.moveTo(mapped.first());
        for (qsizetype i = 1; i < mapped.size(); ++i)
            path_.lineTo(mapped[i]);
        pathFigureOpen_ = true;
        return;
    }
    drawPointFigure(points, nullptr, nullptr, false);
}

void MetafileDevice::polylineTo(const MetafilePoints &points)
{
    if (points.empty())
        return;
    if (canDraw()) {
        if (inPath_) {
            startFigureAtPosition();
            const QTransform t = toPicture();
            for (std::size_t i = 0; i < points.size(); ++i)
                path_.lineTo(clampPoint(t.map(points[i])));
        } else {
            const QPointF from = state_.position;
            drawPointFigure(points, nullptr, &from, false);
        }
    }
    state_.position = points.last();
}

void MetafileDevice::polygon(const MetafilePoints &points)
{
    if (points.size() < 2 || !canDraw())
        return;
    if (inPath_) {
        QPainterPath shape;
        shape.addPolygon(mapPoints(points, toPicture()));
        shape.closeSubpath();
        drawFigure(shape, shape, true);
        return;
    }
    drawPointFigure(points, nullptr, nullptr, true);
}

void MetafileDevice::polyPolygon(const MetafilePoints &points, const RecordIntegers &counts)
{
    if (!canDraw())
        return;
    bool drawsSome = false;
    forEachRun(points, &counts, [&](const MetafilePoints &) { drawsSome = true; });
    if (!drawsSome)
        return;
    if (inPath_) {
        const QTransform t = toPicture();
        QPainterPath shape;
        forEachRun(points, &counts, [&](const MetafilePoints &run) {
            shape.addPolygon(mapPoints(run, t));
            shape.closeSubpath();
        });
        drawFigure(shape, shape, true);
        return;
    }
    drawPointFigure(points, &counts, nullptr, true);
}

void MetafileDevice::polyPolyline(const MetafilePoints &points, const RecordIntegers &counts)
{
    forEachRun(points, &counts, [&](const MetafilePoints &run) { polyline(run); });
}

void MetafileDevice::polyBezier(const MetafilePoints &points)
{
    if (points.size() < 4 || !canDraw())
        return;
    const QPolygonF &mapped = mapPoints(points, toPicture());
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

void MetafileDevice::polyBezierTo(const MetafilePoints &points)
{
    if (points.size() < 3)
        return;
    const qsizetype used = 1 + qsizetype(points.size() / 3) * 3; // the current position and whole curves
    if (canDraw()) {
        const QPointF from = state_.position;
        const QPolygonF &mapped = mapPoints(points, toPicture(), &from);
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
    state_.position = points[std::size_t(used - 2)];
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
    if (!charge(metafile_cost::kPixelCharge, metafile_cost::kPixelWork))
        return;
    applyClip();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(pixel, colour);
}
