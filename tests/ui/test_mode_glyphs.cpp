// The capture-mode glyphs: drawn at the screen's pixel ratio, legible, in
// the palette's drawing ink.
#include "ui/mode_glyphs.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The name only labels failure messages; the glyph value is what each test passes to the drawing
// functions.
struct Glyph {
    const char *name;
    ModeGlyph glyph;
};
// Each test here walks this table, so a mode without a row is simply not tested.
const Glyph kGlyphs[] = {{"free", ModeGlyph::Free},
                         {"Pl quad", ModeGlyph::ParallelQuad},
                         {"rect", ModeGlyph::Rect},
                         {"vert PQ", ModeGlyph::VerticalQuad}};
// Whole ratios keep the sizes exact. With a fractional one, the bounds test below would round the
// glyph's side down while inkOf rounds it up.
const qreal kRatios[] = {1.0, 2.0};

// Copies the application's palette and replaces only the face and text roles, in all three colour
// groups. Button and Window get the same face, and ButtonText and WindowText the same ink, so
// button and window colours cannot differ.
QPalette buttonPalette(QColor face, QColor text, QColor disabledText)
{
    QPalette palette = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor t = group == QPalette::Disabled ? disabledText : text;
        palette.setColor(group, QPalette::Button, face);
        palette.setColor(group, QPalette::Window, face);
        palette.setColor(group, QPalette::ButtonText, t);
        palette.setColor(group, QPalette::WindowText, t);
    }
    return palette;
}

// A quarter of the way from `text` to `face`.
QColor accentOf(QColor text, QColor face)
{
    // Works channel by channel in whole numbers, rounding towards zero. Text 238 on face 53 gives
    // 238 + (-185 / 4) = 192; text 128 on face 239 gives 128 + 27 = 155.
    return QColor(text.red() + (face.red() - text.red()) / 4, text.green() + (face.green() - text.green()) / 4,
                  text.blue() + (face.blue() - text.blue()) / 4);
}

// Sets the application palette for the life of the object.
class PaletteScope {
public:
    // The old palette is copied in the initialiser list, before the body replaces it.
    explicit PaletteScope(const QPalette &palette) : saved_(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
    ~PaletteScope() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

QImage shown(ModeGlyph glyph, qreal ratio, QIcon::Mode mode = QIcon::Normal)
{
    return modeGlyphIcon(glyph).pixmap(QSize(kGlyphSize, kGlyphSize), ratio, mode).toImage().convertToFormat(
        QImage::Format_ARGB32);
}

// Compares each channel by itself and ignores alpha, so callers must drop nearly transparent
// pixels first.
bool near(QRgb pixel, QColor want, int tolerance)
{
    return std::abs(qRed(pixel) - want.red()) <= tolerance && std::abs(qGreen(pixel) - want.green()) <= tolerance &&
           std::abs(qBlue(pixel) - want.blue()) <= tolerance;
}

// Where one part of a glyph puts ink when drawn alone at `scale`, in device
// pixels from the glyph's top-left corner; it may lie outside the glyph.
QRect inkOf(ModeGlyph glyph, int part, qreal scale)
{
    // The canvas is three glyphs wide and high with the glyph in the middle, so ink that strays by
    // up to a whole glyph is recorded instead of being clipped away.
    const int side = int(std::ceil(kGlyphSize * scale));
    QImage canvas(3 * side, 3 * side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Moving before scaling keeps the offset in device pixels. The other way round it would be
    // multiplied by the scale and no longer match the `side` subtracted below.
    painter.translate(side, side);
    painter.scale(scale, scale);
    drawModeGlyphPart(painter, glyph, part, {Qt::black, kGlyphDarkGrey});
    painter.end();
    // Starts null, which the union ignores, and grows to the bounding box of all pixels with any
    // cover. A part that draws nothing therefore comes back empty.
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(canvas.pixel(x, y)) > 0)
                ink |= QRect(x - side, y - side, 1, 1);
    return ink;
}

// Both corners are inclusive: a rectangle 28 wide starting at 0 ends at 27.
std::string describe(QRect r)
{
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + " to " + std::to_string(r.right()) + "," +
           std::to_string(r.bottom());
}

} // namespace

// The figure and each line of lettering lie wholly inside the glyph, with a
// clear pixel between any two of them, at 1x and 2x.
TEST(ModeGlyphs, FigureAndLetteringStayApartAndInside)
{
    // Looked up by the numeric value of the mode, not by the row in kGlyphs, so the counts must
    // follow the order of the enumerators.
    const int parts[] = {2, 3, 2, 2};
    for (const Glyph &g : kGlyphs) {
        ASSERT_EQ(modeGlyphPartCount(g.glyph), parts[int(g.glyph)]) << g.name;
        for (qreal ratio : kRatios) {
            const QRect glyph(0, 0, int(kGlyphSize * ratio), int(kGlyphSize * ratio));
            std::vector<QRect> inks;
            for (int part = 0; part < modeGlyphPartCount(g.glyph); ++part) {
                const QRect ink = inkOf(g.glyph, part, ratio);
                EXPECT_FALSE(ink.isEmpty()) << g.name << ", part " << part;
                EXPECT_TRUE(glyph.contains(ink)) << g.name << ", part " << part << " at " << ratio << ": "
                                                 << describe(ink);
                // The box is grown by one pixel on each side before the test. Ink ending at column
                // 9 then reaches column 10, so a neighbour starting at 10 fails and one starting
                // at 11 passes. Bounding boxes are compared, which is stricter than comparing the
                // inked pixels.
                for (size_t other = 0; other < inks.size(); ++other)
                    EXPECT_FALSE(ink.adjusted(-1, -1, 1, 1).intersects(inks[other]))
                        << g.name << " at " << ratio << ": part " << part << " (" << describe(ink)
                        << ") touches part " << other << " (" << describe(inks[other]) << ")";
                inks.push_back(ink);
            }
        }
    }
}

TEST(ModeGlyphs, ThePictureIsBlackAndDarkGreyOnWhite)
{
    for (const Glyph &g : kGlyphs) {
        const QImage picture = modeGlyphPicture(g.glyph);
        EXPECT_EQ(picture.size(), QSize(kGlyphSize, kGlyphSize));
        // This format has no alpha, so the white background has to be real pixels.
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
        EXPECT_EQ(picture.pixel(0, kGlyphSize - 1), qRgb(255, 255, 255)) << g.name << ": the transparent colour";
        int black = 0;
        int darkGrey = 0;
        for (int y = 0; y < kGlyphSize; ++y)
            for (int x = 0; x < kGlyphSize; ++x) {
                // Each comparison adds 0 or 1. Only exact matches count, so blended edge shades
                // help neither total.
                black += picture.pixel(x, y) == qRgb(0, 0, 0);
                darkGrey += picture.pixel(x, y) == kGlyphDarkGrey.rgb();
            }
        EXPECT_GT(black, 8) << g.name;
        EXPECT_GT(darkGrey, 4) << g.name;
    }
}

TEST(ModeGlyphs, DrawnAtTheScreensPixelRatio)
{
    for (const Glyph &g : kGlyphs) {
        for (qreal ratio : kRatios) {
            const QPixmap pixmap = modeGlyphIcon(g.glyph).pixmap(QSize(kGlyphSize, kGlyphSize), ratio);
            // The pixmap's size is in device pixels; the ratio stored with it is what brings it
            // back to the logical size on screen.
            EXPECT_EQ(pixmap.size(), QSize(kGlyphSize, kGlyphSize) * ratio) << g.name << " at " << ratio;
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio) << g.name;
        }
        // A 28 x 28 picture scaled up would repeat every pixel in a 2 x 2 block.
        const QImage fine = shown(g.glyph, 2.0);
        int finerBlocks = 0;
        // Looks at separate 2 x 2 blocks and counts those where some pixel differs from the top
        // left one. A plain enlargement would give 0.
        for (int y = 0; y + 1 < fine.height(); y += 2)
            for (int x = 0; x + 1 < fine.width(); x += 2) {
                const QRgb p = fine.pixel(x, y);
                finerBlocks += fine.pixel(x + 1, y) != p || fine.pixel(x, y + 1) != p || fine.pixel(x + 1, y + 1) != p;
            }
        EXPECT_GT(finerBlocks, 10) << g.name << ": drawn at twice the pixels, not enlarged";
    }
}

// Every pixel the glyph inks is the drawing ink or its accent: no light
// fringes on a light face, no black on a dark one; greyed when disabled.
TEST(ModeGlyphs, InkFollowsThePalettesButtonText)
{
    struct Case {
        const char *what;
        QPalette palette;
        QIcon::Mode mode;
        QColor ink;
        QColor accent;
    };
    const QColor lightFace(239, 239, 239);
    const QColor darkFace(53, 53, 53);
    const QColor lightText(238, 238, 238);
    const QColor greyed(128, 128, 128);
    const QPalette light = buttonPalette(lightFace, Qt::black, greyed);
    const QPalette dark = buttonPalette(darkFace, lightText, greyed);
    // Black text takes a fixed accent of 64, close to the 59 that accentOf would give; the other
    // rows mix theirs from ink and face.
    const Case cases[] = {
        {"light palette", light, QIcon::Normal, Qt::black, QColor(64, 64, 64)},
        {"light palette, disabled", light, QIcon::Disabled, greyed, accentOf(greyed, lightFace)},
        {"dark palette", dark, QIcon::Normal, lightText, accentOf(lightText, darkFace)},
        {"dark palette, disabled", dark, QIcon::Disabled, greyed, accentOf(greyed, darkFace)},
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so each case starts from the original palette.
        PaletteScope scope(c.palette);
        for (const Glyph &g : kGlyphs) {
            for (qreal ratio : kRatios) {
                const QImage image = shown(g.glyph, ratio, c.mode);
                int inked = 0;
                int strays = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const QRgb p = image.pixel(x, y);
                        if (qAlpha(p) < 96) // edges blend with the face by their cover alone
                            continue;
                        ++inked;
                        // A stray is near neither colour. On the dark palette the ink is 238 and
                        // the accent 192, so a blend of 215 is 23 from both and counts.
                        strays += !near(p, c.ink, 12) && !near(p, c.accent, 12);
                    }
                // Without this an empty image would pass, having no strays. The bound grows with
                // the area: 40 pixels at 1x, 160 at 2x.
                EXPECT_GT(inked, 40 * ratio * ratio) << c.what << ", " << g.name << " at " << ratio;
                EXPECT_EQ(strays, 0) << c.what << ", " << g.name << " at " << ratio;
            }
        }
    }
}
