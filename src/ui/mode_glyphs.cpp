#include "ui/mode_glyphs.h"

#include "ui/ui_fonts.h"

#include <QGuiApplication>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <vector>

namespace {

struct Lettering {
    const char *text = nullptr; // nullptr: no such line
    int pixelHeight = 0;
    int baseline = 0; // from the glyph's top
};

// Figures in pixel coordinates of the 28 x 28 glyph: a star at `corners[0]`,
// or a quadrilateral with a cross on each corner.
struct Layout {
    bool star;
    QPoint corners[4];
    Lettering lines[2];
};

const Layout &layoutOf(ModeGlyph glyph)
{
    static const Layout layouts[] = {
        {true, {{21, 5}}, {{"free", 10, 18}}},
        {false, {{8, 2}, {24, 2}, {19, 8}, {3, 8}}, {{"Pl", 8, 18}, {"quad", 8, 26}}},
        {false, {{7, 2}, {20, 2}, {20, 14}, {7, 14}}, {{"rect", 9, 25}}},
        {false, {{4, 2}, {23, 6}, {23, 15}, {4, 11}}, {{"vert PQ", 7, 25}}},
    };
    return layouts[int(glyph)];
}

// The centre of pixel (x, y): a one-unit pen then covers that pixel at any scale.
QPointF centre(QPoint p)
{
    return QPointF(p) + QPointF(0.5, 0.5);
}

void line(QPainter &p, QPoint a, QPoint b)
{
    p.drawLine(centre(a), centre(b));
}

void drawFigure(QPainter &p, const Layout &layout, const DrawingInk &ink)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    if (layout.star) {
        const QPoint s = layout.corners[0];
        p.setPen(QPen(ink.ink, 1));
        line(p, s - QPoint(3, 0), s + QPoint(3, 0));
        line(p, s - QPoint(0, 3), s + QPoint(0, 3));
        p.setPen(QPen(ink.accent, 1));
        line(p, s - QPoint(2, 2), s + QPoint(2, 2));
        line(p, s + QPoint(-2, 2), s + QPoint(2, -2));
        return;
    }
    p.setPen(QPen(ink.ink, 1));
    for (int i = 0; i < 4; ++i)
        line(p, layout.corners[i], layout.corners[(i + 1) % 4]);
    p.setPen(QPen(ink.accent, 1));
    for (const QPoint &c : layout.corners) {
        line(p, c - QPoint(1, 0), c + QPoint(1, 0));
        line(p, c - QPoint(0, 1), c + QPoint(0, 1));
    }
}

void drawLettering(QPainter &p, const Lettering &lettering, const DrawingInk &ink)
{
    const QFont font = pixelFont("DejaVu Sans", lettering.pixelHeight);
    const QString text = QString::fromLatin1(lettering.text);
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    p.setFont(font);
    p.setPen(ink.ink);
    p.drawText(QPointF((kGlyphSize - width) / 2, lettering.baseline), text);
}

// Draws the glyph when a button first paints it (not when the window is
// built: its lettering needs a font engine), at the size asked, in the ink of
// the palette then in force; a disabled glyph in the disabled ink. The last
// few drawings are kept for the repaints that follow.
class ModeGlyphEngine : public QIconEngine {
public:
    explicit ModeGlyphEngine(ModeGlyph glyph) : glyph_(glyph) {}

    QIconEngine *clone() const override { return new ModeGlyphEngine(glyph_); }
    QString key() const override { return QStringLiteral("ModeGlyph"); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return QSize(kGlyphSize, kGlyphSize).boundedTo(size);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(kGlyphSize, kGlyphSize)}; }

    // `size` in device pixels; the glyph is scaled to its shorter side.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        const DrawingInk ink =
            drawingInk(QGuiApplication::palette(), mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active);
        for (const Drawn &d : drawn_)
            if (d.size == size && d.ink.ink == ink.ink && d.ink.accent == ink.accent)
                return d.pixmap;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            const qreal scale = qreal(qMin(size.width(), size.height())) / kGlyphSize;
            p.scale(scale, scale);
            for (int part = 0; part < modeGlyphPartCount(glyph_); ++part)
                drawModeGlyphPart(p, glyph_, part, ink);
        }
        if (drawn_.size() == kDrawingsKept)
            drawn_.erase(drawn_.begin());
        drawn_.push_back({size, ink, QPixmap::fromImage(std::move(image))});
        return drawn_.back().pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap shown = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        shown.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), shown);
    }

private:
    struct Drawn {
        QSize size;
        DrawingInk ink;
        QPixmap pixmap;
    };
    static constexpr size_t kDrawingsKept = 4; // enabled and disabled, at one or two pixel ratios

    ModeGlyph glyph_;
    std::vector<Drawn> drawn_;
};

} // namespace

int modeGlyphPartCount(ModeGlyph glyph)
{
    const Layout &layout = layoutOf(glyph);
    return 1 + (layout.lines[0].text ? 1 : 0) + (layout.lines[1].text ? 1 : 0);
}

void drawModeGlyphPart(QPainter &painter, ModeGlyph glyph, int part, const DrawingInk &ink)
{
    const Layout &layout = layoutOf(glyph);
    if (part == 0)
        drawFigure(painter, layout, ink);
    else if (part < modeGlyphPartCount(glyph))
        drawLettering(painter, layout.lines[part - 1], ink);
}

QImage modeGlyphPicture(ModeGlyph glyph)
{
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    const DrawingInk ink{Qt::black, kGlyphDarkGrey};
    for (int part = 0; part < modeGlyphPartCount(glyph); ++part)
        drawModeGlyphPart(p, glyph, part, ink);
    return image;
}

QIcon modeGlyphIcon(ModeGlyph glyph)
{
    return QIcon(new ModeGlyphEngine(glyph));
}
