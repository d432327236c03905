#include "ui/mode_glyphs.h"

#include "ui/ui_fonts.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

const QColor kInk(0, 0, 0);
const QColor kDarkGrey(64, 64, 64);

void cross(QPainter &p, int x, int y)
{
    p.drawLine(x - 1, y, x + 1, y);
    p.drawLine(x, y - 1, x, y + 1);
}

void text(QPainter &p, QRect box, const QString &s, int px)
{
    p.setFont(pixelFont("DejaVu Sans", px));
    p.drawText(box, Qt::AlignCenter, s);
}

void drawQuad(QPainter &p, const QPoint (&c)[4])
{
    p.setPen(kInk);
    for (int i = 0; i < 4; ++i)
        p.drawLine(c[i], c[(i + 1) % 4]);
    p.setPen(kDarkGrey);
    for (const QPoint &pt : c)
        cross(p, pt.x(), pt.y());
}

} // namespace

QImage modeGlyphPicture(ModeGlyph glyph)
{
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(kInk);
    switch (glyph) {
    case ModeGlyph::Free: {
        text(p, QRect(0, 8, 28, 14), QStringLiteral("free"), 10);
        // an eight-rayed star above the word's right end
        p.setPen(kInk);
        const QPoint s(21, 6);
        p.drawLine(s.x() - 3, s.y(), s.x() + 3, s.y());
        p.drawLine(s.x(), s.y() - 3, s.x(), s.y() + 3);
        p.setPen(kDarkGrey);
        p.drawLine(s.x() - 2, s.y() - 2, s.x() + 2, s.y() + 2);
        p.drawLine(s.x() - 2, s.y() + 2, s.x() + 2, s.y() - 2);
        break;
    }
    case ModeGlyph::ParallelQuad: {
        const QPoint c[4] = {{8, 3}, {24, 3}, {19, 11}, {3, 11}};
        drawQuad(p, c);
        p.setPen(kInk);
        text(p, QRect(0, 12, 28, 8), QStringLiteral("Pl"), 8);
        text(p, QRect(0, 19, 28, 9), QStringLiteral("quad"), 8);
        break;
    }
    case ModeGlyph::Rect: {
        const QPoint c[4] = {{7, 3}, {20, 3}, {20, 15}, {7, 15}};
        drawQuad(p, c);
        p.setPen(kInk);
        text(p, QRect(0, 17, 28, 10), QStringLiteral("rect"), 9);
        break;
    }
    case ModeGlyph::VerticalQuad: {
        const QPoint c[4] = {{4, 3}, {23, 7}, {23, 16}, {4, 12}};
        drawQuad(p, c);
        p.setPen(kInk);
        text(p, QRect(0, 18, 28, 10), QStringLiteral("vert PQ"), 7);
        break;
    }
    }
    return image;
}

namespace {

QPixmap transparentGlyph(ModeGlyph glyph)
{
    const QImage picture = modeGlyphPicture(glyph);
    const QRgb transparent = picture.pixel(0, picture.height() - 1);
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((row[x] & 0xffffff) == (transparent & 0xffffff))
                row[x] = 0;
    }
    return QPixmap::fromImage(argb);
}

// Draws the glyph when a button first paints it, not when the window is
// built: its text needs a font engine, which start-up need not wait for.
class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(ModeGlyph glyph) : glyph_(glyph) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return QSize(kGlyphSize, kGlyphSize).boundedTo(size);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(kGlyphSize, kGlyphSize)}; }
    QIconEngine *clone() const override { return new GlyphIconEngine(glyph_); }

private:
    const QIcon &icon()
    {
        if (icon_.isNull())
            icon_ = QIcon(transparentGlyph(glyph_));
        return icon_;
    }

    ModeGlyph glyph_;
    QIcon icon_;
};

} // namespace

QIcon modeGlyphIcon(ModeGlyph glyph)
{
    return QIcon(new GlyphIconEngine(glyph));
}
