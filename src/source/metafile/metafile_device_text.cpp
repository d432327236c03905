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

// The text's own frame per logical unit, in picture pixels: x along the
// baseline, y down the glyphs. Compatible mode keeps text upright whatever
// the mapping flips.
struct TextAxes {
    QPointF along;
    QPointF down;
};

TextAxes textAxes(const MetafileFont &font, const QTransform &t, bool advancedGraphics)
{
    const double e = font.escapement / 10.0 * std::numbers::pi / 180.0;
    const QPointF along(std::cos(e), -std::sin(e));
    const QPointF down(std::sin(e), std::cos(e));
    const QTransform linear = linearPart(t);
    if (advancedGraphics)
        return {linear.map(along), linear.map(down)};
    const double sx = std::hypot(linear.m11(), linear.m12());
    const double sy = std::hypot(linear.m21(), linear.m22());
    return {along * sx, down * sy};
}

// The font the selected one draws as, at the pixel size its height gives
// along `axes`; nothing for glyphs below half a pixel (or of no finite size).
std::optional<MetafileTextFont> chooseTextFont(const MetafileFont &font, const TextAxes &axes)
{
    const double gLength = std::hypot(axes.down.x(), axes.down.y());
    const double logicalHeight = font.height != 0 ? std::abs(double(font.height)) : 12.0 / gLength;
    const double glyphPixels = logicalHeight * gLength;
    if (!std::isfinite(glyphPixels) || glyphPixels < 0.5)
        return std::nullopt;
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
    return MetafileTextFont{qfont, pixelSize, pixelSize / logicalHeight};
}

} // namespace

// Where the characters of a run go, in text units (pixels of the chosen
// font): x along the baseline from the reference point, y down.
struct MetafileTextLayout {
    MetafileTextLayout(const MetafileTextRun &run, const MetafileTextFont &font, int charExtra, std::uint32_t align)
        : run(run), font(font), metrics(font.font), charExtra(charExtra), count(std::min(run.size(), kMaxTextUnits))
    {
        // The font's advances are measured once; the record's are taken as used.
        if (run.advances.size() < count) {
            measured.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                measured.push_back(advanceOf(i));
        }
        for (std::size_t i = 0; i < count; ++i)
            total += advance(i);
        switch (align & gdi::kTaHorizontalMask) {
        case gdi::kTaRight: x0 = -total; break;
        case gdi::kTaCenter: x0 = -total / 2; break;
        default: break;
        }
        baseline = metrics.ascent();
        switch (align & gdi::kTaVerticalMask) {
        case gdi::kTaBaseline: baseline = 0; break;
        case gdi::kTaBottom: baseline = -metrics.descent(); break;
        default: break;
        }
        box = QRectF(x0, baseline - metrics.ascent(), total, metrics.ascent() + metrics.descent());
        endX = (align & gdi::kTaHorizontalMask) == gdi::kTaRight    ? x0
               : (align & gdi::kTaHorizontalMask) == gdi::kTaCenter ? 0
                                                                     : x0 + total;
    }

    double advance(std::size_t i) const { return measured.empty() ? advanceOf(i) : measured[i]; }

    const MetafileTextRun &run;
    const MetafileTextFont &font;
    const QFontMetricsF metrics;
    const int charExtra;
    const std::size_t count; // the units drawn
    double total = 0;
    double x0 = 0;
    double baseline = 0;
    double endX = 0; // where the current position moves to
    QRectF box;      // the text's cell

private:
    double advanceOf(std::size_t i) const
    {
        const double k = font.unitsPerLogical;
        double a = i < run.advances.size() ? run.advances[i] * k : metrics.horizontalAdvance(run.unit(i));
        a += charExtra * k;
        if (!std::isfinite(a))
            a = 0;
        return std::clamp(a, -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
    }

    std::vector<double> measured;
};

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

    const bool updateCp = (state_.textAlign & gdi::kTaUpdateCp) != 0;
    const QPointF ref = updateCp ? state_.position : reference;
    const TextAxes axes = textAxes(state_.font, t, advancedGraphics);
    const std::optional<MetafileTextFont> font = chooseTextFont(state_.font, axes);
    if (!font)
        return;
    const double k = font->unitsPerLogical;
    const QPointF p = t.map(ref);
    const QPointF b = axes.along;
    const QPointF g = axes.down;
    const QTransform frame(b.x() / k, b.y() / k, g.x() / k, g.y() / k, p.x(), p.y());
    if (!isFiniteTransform(frame) || std::abs(p.x()) > kMaxDeviceCoordinate ||
        std::abs(p.y()) > kMaxDeviceCoordinate || std::hypot(b.x(), b.y()) / k > kMaxDeviceCoordinate)
        return;

    const MetafileTextLayout layout(run, *font, state_.textCharExtra, state_.textAlign);
    if (updateCp) {
        bool invertible = false;
        const QTransform back = t.inverted(&invertible);
        if (invertible) {
            const QPointF cp = back.map(frame.map(QPointF(layout.endX, 0)));
            if (std::isfinite(cp.x()) && std::isfinite(cp.y()))
                state_.position = cp;
        }
    }
    if (inPath_) {
        path_.addPath(textOutlines(layout, frame));
        pathFigureOpen_ = false;
        return;
    }
    if (!painter_) {
        addBounds(frame.mapRect(layout.box));
        return;
    }
    if (state_.rop2 == gdi::kR2Nop)
        return;
    paintText(layout, frame, options, clipRect, t);
}

// Glyphs that land outside what the painter can reach are left out, and each
// glyph drawn is charged its size and area: a record may hold thousands.
bool MetafileDevice::glyphReachable(const MetafileTextLayout &layout, const QTransform &frame, double x,
                                    double advance) const
{
    if (!painter_)
        return true;
    const double em = layout.metrics.height();
    const QRectF box(std::min(x, x + advance) - em, layout.baseline - layout.metrics.ascent() - em,
                     std::abs(advance) + 2 * em, 3 * em);
    return frame.mapRect(box).intersects(QRectF(paintable_));
}

// Glyph outlines in text units, for paths and for frames the glyph
// rasteriser should not see; in picture pixels.
QPainterPath MetafileDevice::textOutlines(const MetafileTextLayout &layout, const QTransform &frame)
{
    const std::int64_t perOutline = metafile_cost::outlineGlyphWork(layout.font.pixelSize);
    QPainterPath glyphs;
    double x = layout.x0;
    for (std::size_t i = 0; i < layout.count; ++i) {
        if (glyphReachable(layout, frame, x, layout.advance(i))) {
            if (!charge(metafile_cost::kGlyphCharge, perOutline))
                break;
            glyphs.addText(QPointF(x, layout.baseline), layout.font.font, layout.run.unit(i));
        }
        x += layout.advance(i);
    }
    return mapToPicture(glyphs, frame);
}

void MetafileDevice::paintText(const MetafileTextLayout &layout, const QTransform &frame, std::uint32_t options,
                               const std::optional<QRectF> &clipRect, const QTransform &t)
{
    painter_->save();
    applyClip();
    if (clipRect && (options & gdi::kEtoClipped))
        painter_->setClipPath(boxPath(*clipRect, false, t), Qt::IntersectClip);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (opaqueBackground()) {
        QPainterPath box;
        box.addRect(layout.box);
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
        const QPainterPath glyphs = textOutlines(layout, frame);
        if (charge(metafile_cost::kGlyphCharge, metafile_cost::antialiasedFillWork(glyphs, visibleArea())))
            painter_->fillPath(glyphs, colour);
        painter_->restore();
        return;
    }
    const std::int64_t perGlyph = metafile_cost::glyphWork(layout.font.pixelSize);
    painter_->setTransform(frame);
    painter_->setFont(layout.font.font);
    painter_->setPen(colour);
    if (layout.run.advances.empty() && state_.textCharExtra == 0) {
        if (charge(metafile_cost::kGlyphCharge, metafile_cost::textRunWork(layout.count, layout.font.pixelSize)))
            painter_->drawText(QPointF(layout.x0, layout.baseline), layout.run.first(layout.count));
    } else {
        double x = layout.x0;
        for (std::size_t i = 0; i < layout.count; ++i) {
            if (glyphReachable(layout, frame, x, layout.advance(i))) {
                if (!charge(metafile_cost::kGlyphCharge, perGlyph))
                    break;
                painter_->drawText(QPointF(x, layout.baseline), layout.run.unit(i));
            }
            x += layout.advance(i);
        }
    }
    painter_->restore();
}
