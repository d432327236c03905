#pragma once

#include "source/metafile/metafile_cost.h"
#include "source/metafile/metafile_dib.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_geometry.h"
#include "source/metafile/metafile_mapping.h"
#include "source/metafile/metafile_objects.h"
#include "source/metafile/metafile_points.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <algorithm>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>


class FileBytes;

// Largest pen width (QPen refuses 2^15 and more) and glyph size drawn, in
// picture pixels.
inline constexpr double kMaxPenPixels = 32767;
inline constexpr int kMaxTextPixels = 8192;

// Deepest SaveDC nesting kept; saves beyond are ignored.
inline constexpr int kMaxSavedStates = 1024;

// Most rectangles a clipping region may have; a clip that would need more is
// not applied. Each region operation costs the rectangles it touches, so a
// storm of clip records on a complex region stays linear in the records.
inline constexpr int kMaxClipRects = 4096;

// Everything SaveDC keeps.
struct MetafileDcState {
    MetafilePen pen;
    MetafileBrush brush;
    MetafileFont font;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    int bkMode = gdi::kOpaque;
    int polyFillMode = gdi::kAlternate;
    int rop2 = gdi::kR2CopyPen;
    std::uint32_t textAlign = 0;
    int textCharExtra = 0;
    bool clockwiseArcs = false;
    MetafileMapping mapping;
    QPointF position;                  // current position, logical
    std::optional<QRegion> clip;       // picture pixels; none: unclipped
};

// One character run of a text record: its characters (units of one or two
// UTF-16 code units) in one string, where each ends, and each one's advance
// in logical units, or none when the record gives no spacing.
struct MetafileTextRun {
    QString text;
    std::vector<std::uint32_t> ends; // where each unit ends in `text`
    std::vector<double> advances;    // empty, or one per unit

    std::size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    QString unit(std::size_t i) const
    {
        const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
        return text.mid(qsizetype(from), qsizetype(ends[i] - from));
    }
    // The first `count` units as one string.
    QString first(std::size_t count) const { return text.left(count == 0 ? 0 : qsizetype(ends[count - 1])); }
};

// The font a text record draws with, at the pixel size its height gives, and
// its text units (pixels of that font) per logical unit.
struct MetafileTextFont {
    QFont font;
    int pixelSize = 0;
    double unitsPerLogical = 0;
};
struct MetafileTextLayout;

// A GDI-like device context that draws onto a QPainter. Coordinates handed to
// it are logical; it maps them through the world transform, the mapping mode
// and `deviceToPicture` (the player's fixed map from the recording device to
// picture pixels) and draws them the way GDI would. Invalid requests (a
// zero extent, a restore without save, a degenerate transform) are ignored.
//
// Without a painter it draws nothing and only gathers the bounds of what it
// would draw (used to size metafiles that carry no size). `dibPixelBudget`
// is what the playback's embedded bitmaps may decode in all.
class MetafileDevice {
public:
    MetafileDevice(QPainter *painter, const QTransform &deviceToPicture, QSizeF devicePixelsPerMm,
                   std::int64_t dibPixelBudget = kMaxPlaybackDibPixels);

    // The mapped file the records' bytes lie in, if any: a figure's points
    // are let go from memory as they are walked to charge it.
    void setRecordFile(const FileBytes *file) { recordFile_ = file; }

    MetafileDcState &state() { return state_; }
    MetafileObjectTable &objects() { return objects_; }
    QSizeF devicePixelsPerMm() const { return pixelsPerMm_; }
    QRectF drawnBounds() const { return bounds_; }
    // What is left of the bitmap pixels this playback may decode.
    std::int64_t &dibPixelBudget() { return dibPixelBudget_; }
    // What the playback may still do: true once the budget (kMaxPlaybackWork)
    // is spent, and players stop there.
    metafile_cost::PlaybackBudget &budget() { return budget_; }
    bool exhausted() const { return budget_.exhausted(); }
    // The work charged so far, at most kMaxPlaybackWork; a refused charge
    // adds nothing (nothing was done), it only ends the playback.
    std::int64_t workSpent() const { return budget_.spent(); }

    void saveState();
    // `index` < 0 is relative to the latest save (-1 restores it); > 0 names a
    // saved state by its depth. Anything else is ignored.
    void restoreState(int index);

    // Selection copies the object's value into the state.
    void selectObject(const MetafileObject &object);
    void selectStockObject(std::uint32_t stock);

    // Mapping changes (logical units; extents as given by the records).
    void setMapMode(int mode);
    void setWindowOrg(QPointF origin) { state_.mapping.windowOrg = origin; }
    void setViewportOrg(QPointF origin) { state_.mapping.viewportOrg = origin; }
    void setWindowExt(double width, double height);
    void setViewportExt(double width, double height);

    // Figures.
    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void polyline(const MetafilePoints &points);
    void polylineTo(const MetafilePoints &points);
    void polygon(const MetafilePoints &points);
    // Consecutive runs of `points`, of `counts[i]` points each (together at
    // most all of them).
    void polyPolygon(const MetafilePoints &points, const RecordIntegers &counts);
    void polyPolyline(const MetafilePoints &points, const RecordIntegers &counts);
    void polyBezier(const MetafilePoints &points);
    void polyBezierTo(const MetafilePoints &points);
    void rectangle(QRectF box);
    void roundRect(QRectF box, QSizeF corner);
    void ellipse(QRectF box);
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void arc(QRectF box, QPointF start, QPointF end, ArcKind kind);
    void angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees);
    void setPixel(QPointF point, QColor colour);

    // Text at `reference` (logical; ignored with TA_UPDATECP, which uses the
    // current position). `clipRect` is the ExtTextOut rectangle, used with
    // ETO_OPAQUE and ETO_CLIPPED in `options`.
    void text(QPointF reference, const MetafileTextRun &run, std::uint32_t options,
              const std::optional<QRectF> &clipRect, bool advancedGraphics);

    // Block transfers onto the logical rectangle `dest`. `source` is the
    // part of `image` to use, in its top-down pixel coordinates; a null image
    // means the operation uses no source. `rop` is the ternary operation's
    // index byte. `opacity` scales the source's alpha (AlphaBlend).
    void blit(QRectF dest, const QImage &image, QRectF source, std::uint8_t rop, double opacity = 1);

    // GradientFill: a rectangle shading from one colour at its left (top)
    // edge to another at its right (bottom) edge; a triangle, filled with
    // the mean of its corners' colours.
    void gradientRect(QRectF box, QColor from, QColor to, bool vertical);
    void gradientTriangle(const QPolygonF &corners, QColor colour);

    // Regions (picture pixels for EMF, logical units for WMF region objects).
    void fillRegion(const QRegion &region, const MetafileBrush &brush, bool logical);
    void frameRegion(const QRegion &region, const MetafileBrush &brush, QSizeF stroke, bool logical);
    void invertRegion(const QRegion &region, bool logical);

    // Paths.
    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void flattenPath();
    void widenPath();
    void selectClipPath(int mode);

    // Clipping. EMF region data is in device units of the recording device.
    void intersectClipRect(QRectF box);
    void excludeClipRect(QRectF box);
    void offsetClip(QPointF offset);
    void selectClipRegion(const QRegion &deviceRegion, int mode);
    void resetClip();
    void selectClipLogicalRegion(const QRegion &logicalRegion);

private:
    QTransform toPicture() const;
    bool canDraw() const;
    QPainterPath mapToPicture(const QPainterPath &logical, const QTransform &t) const;
    QPolygonF mapToPicture(const QPolygonF &logical, const QTransform &t) const;
    QPointF mapPoint(QPointF logical) const;
    // `points`, after `lead` when there is one, in picture pixels: in one
    // buffer kept from figure to figure.
    const QPolygonF &mapPoints(const MetafilePoints &points, const QTransform &t, const QPointF *lead = nullptr);
    QPainterPath boxPath(QRectF box, bool forStroke, const QTransform &t) const;
    QPainterPath arcPath(QRectF box, QPointF start, QPointF end, ArcKind kind, QPointF *arcEnd) const;

    // Draws a figure given in picture pixels with the selected pen and, for
    // closed figures, brush; or adds it to the open path.
    void drawFigure(const QPainterPath &fill, const QPainterPath &stroke, bool closed);
    // The same for a figure of runs of points (`counts` null: one run of
    // them all; `lead`, when there is one, first), each run a subpath,
    // closed when `closed`. Its path is built only when the first charge it
    // needs is not known to exceed what is left of the budget.
    void drawPointFigure(const MetafilePoints &points, const RecordIntegers *counts, const QPointF *lead, bool closed);
    // True when that first charge is refused (it was made, and ended the
    // playback) or nothing would be charged: the figure is not built. Small
    // figures are always built.
    bool refusedUnbuilt(const MetafilePoints &points, const RecordIntegers *counts, const QPointF *lead, bool closed,
                        const QTransform &t);
    void paintFigure(const QPainterPath &fill, const QPainterPath &stroke, bool closed);
    void fillArea(const QPainterPath &area, const MetafileBrush &brush);
    // Fills `area` (picture coordinates) with `brush` under `mode`, clipped
    // and charged; with no painter only its bounds are noted.
    void paintPictureArea(const QPainterPath &area, const QBrush &brush, QPainter::CompositionMode mode);
    void strokeLine(const QPainterPath &line);
    QPen pictureDevicePen(const QTransform &t) const;
    QColor ropColour(QColor colour) const;
    void startFigureAtPosition();
    void usePath(bool fill, bool stroke);
    void applyClip();
    void applyRop2();
    void addBounds(const QRectF &rect);
    // Takes `work` from the budget before an operation; false (do nothing)
    // when it is not there, which ends the playback.
    bool charge(metafile_cost::Charge kind, std::int64_t work) { return budget_.charge(kind, work); }
    bool chargeFill(const QPainterPath &pictureArea, metafile_cost::Charge kind = metafile_cost::kFillCharge);
    bool chargeStroke(const QPainterPath &line, const QPen &pen);
    QRectF visibleArea() const { return QRectF(paintable_); }
    void clipWith(const QRegion &region, int mode);
    QRegion pictureRegionOfBox(QRectF box, const QTransform &t) const;
    bool opaqueBackground() const;
    // Text: the parts of text() after the font and the layout are chosen.
    bool glyphReachable(const MetafileTextLayout &layout, const QTransform &frame, double x, double advance) const;
    QPainterPath textOutlines(const MetafileTextLayout &layout, const QTransform &frame);
    void paintText(const MetafileTextLayout &layout, const QTransform &frame, std::uint32_t options,
                   const std::optional<QRectF> &clipRect, const QTransform &t);

    QPainter *painter_;
    QRegion pictureClip_; // the painter's own clip when playback began
    QRect paintable_;     // its bounds within the painter's device
    QTransform deviceToPicture_;
    QSizeF pixelsPerMm_;
    MetafileDcState state_;
    std::vector<MetafileDcState> saved_;
    MetafileObjectTable objects_;

    bool inPath_ = false;
    bool pathFigureOpen_ = false;
    QPainterPath path_;       // picture pixels
    bool pathReady_ = false;  // ended and not yet used
    QPolygonF mapped_;        // mapPoints' buffer
    const FileBytes *recordFile_ = nullptr;

    QRectF bounds_;
    std::int64_t dibPixelBudget_;
    metafile_cost::PlaybackBudget budget_;
};
