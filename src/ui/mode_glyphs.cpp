#include "ui/mode_glyphs.h"

#include "ui/ui_fonts.h"

#include <QGuiApplication>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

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

// Draws the glyph afresh for every pixmap asked of it, at the size asked; a
// disabled glyph in the disabled ink.
class ModeGlyphEngine : public QIconEngine {
public:
    explicit ModeGlyphEngine(ModeGlyph glyph) : glyph_(glyph) {}

    QIconEngine *clone() const override { return new ModeGlyphEngine(glyph_); }
    QString key() const override { return QStringLiteral("ModeGlyph"); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    // `size` in device pixels; the glyph is scaled to its shorter side.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            const qreal scale = qreal(qMin(size.width(), size.height())) / kGlyphSize;
            p.scale(scale, scale);
            const DrawingInk ink = drawingInk(QGuiApplication::palette(),
                                              mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active);
            for (int part = 0; part < modeGlyphPartCount(glyph_); ++part)
                drawModeGlyphPart(p, glyph_, part, ink);
        }
        return QPixmap::fromImage(std::move(image));
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap shown = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        shown.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), shown);
    }

private:
    ModeGlyph glyph_;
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
