#include "source/metafile/metafile_device.h"

#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace metafile_geometry;

namespace {

// Scales of the text frame (text units to picture pixels) at which glyphs are
// drawn as text; beyond, as outlines.
constexpr double kMinGlyphScale = 0.25;
constexpr double kMaxGlyphScale = 4.0;

// Most characters one text record draws: a line of text has far fewer.
constexpr std::size_t kMaxTextUnits = 1 << 14;

} // namespace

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
        } else if (chargeFill(box)) {
            applyClip();
            painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter_->fillPath(box, state_.bkColour);
        }
    }
    if (run.empty())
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

    const std::size_t count = std::min(run.size(), kMaxTextUnits);
    auto advanceOf = [&](std::size_t i) {
        double a = i < run.advances.size() ? run.advances[i] * k : metrics.horizontalAdvance(run.unit(i));
        a += state_.textCharExtra * k;
        if (!std::isfinite(a))
            a = 0;
        return std::clamp(a, -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
    };
    // The font's advances are measured once; the record's are taken as used.
    std::vector<double> measured;
    if (run.advances.size() < count) {
        measured.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            measured.push_back(advanceOf(i));
    }
    const auto advance = [&](std::size_t i) { return measured.empty() ? advanceOf(i) : measured[i]; };
    double total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += advance(i);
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

    // Glyphs that land outside what the painter can reach are left out, and
    // each glyph drawn is charged its size and area: a record may hold
    // thousands.
    const std::int64_t perGlyph = metafile_cost::glyphWork(pixelSize);
    const std::int64_t perOutline = metafile_cost::outlineGlyphWork(pixelSize);
    const double em = metrics.height();
    auto reachable = [&](double x, double advance) {
        if (!painter_)
            return true;
        const QRectF box(std::min(x, x + advance) - em, baseline - metrics.ascent() - em, std::abs(advance) + 2 * em,
                         3 * em);
        return frame.mapRect(box).intersects(QRectF(paintable_));
    };
    // Glyph outlines in text units, for paths and for frames the glyph
    // rasteriser should not see.
    auto outlines = [&] {
        QPainterPath glyphs;
        double x = x0;
        for (std::size_t i = 0; i < count; ++i) {
            if (reachable(x, advance(i))) {
                if (!charge(perOutline))
                    break;
                glyphs.addText(QPointF(x, baseline), qfont, run.unit(i));
            }
            x += advance(i);
        }
        return mapToPicture(glyphs, frame);
    };
    if (inPath_) {
        path_.addPath(outlines());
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
    if (opaqueBackground()) {
        QPainterPath box;
        box.addRect(textBox);
        const QPainterPath mapped = mapToPicture(box, frame);
        if (chargeFill(mapped))
            painter_->fillPath(mapped, state_.bkColour);
    }
    const QColor colour = ropColour(state_.textColour);
    // FreeType renders glyphs under the painter's transform and fails (and
    // Qt with it) for extreme ones. Upright text at a moderate scale is drawn
    // as text; turned, sheared or strongly stretched text as filled outlines.
    const bool moderate = frame.m12() == 0 && frame.m21() == 0 && frame.m11() >= kMinGlyphScale &&
                          frame.m11() <= kMaxGlyphScale && frame.m22() >= kMinGlyphScale &&
                          frame.m22() <= kMaxGlyphScale;
    if (!moderate) {
        painter_->setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath glyphs = outlines();
        if (charge(metafile_cost::antialiasedFillWork(glyphs, visibleArea())))
            painter_->fillPath(glyphs, colour);
    } else {
        painter_->setTransform(frame);
        painter_->setFont(qfont);
        painter_->setPen(colour);
        if (run.advances.empty() && state_.textCharExtra == 0) {
            if (charge(metafile_cost::cappedSum(std::int64_t(count) * perGlyph, 0)))
                painter_->drawText(QPointF(x0, baseline), run.first(count));
        } else {
            double x = x0;
            for (std::size_t i = 0; i < count; ++i) {
                if (reachable(x, advance(i))) {
                    if (!charge(perGlyph))
                        break;
                    painter_->drawText(QPointF(x, baseline), run.unit(i));
                }
                x += advance(i);
            }
        }
    }
    painter_->restore();
}
