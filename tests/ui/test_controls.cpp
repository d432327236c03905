// How the plain controls draw: the bevel's raised line and the frames' ink.
#include "ui/controls.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QImage grabbed(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A raised edge as the toolkit draws one: light on the left, shadow to its right.
TEST(Controls, BevelDrawsARaisedLineAlongItsLeftEdge)
{
    QWidget form;
    form.setBackgroundRole(QPalette::Button);
    form.setAutoFillBackground(true);
    form.resize(40, 120);
    auto *bevel = new LeftBevel(QStringLiteral("Bevel2"), &form, QRect(10, 10, 7, 97));
    const QImage image = grabbed(*bevel);
    const QPalette &p = bevel->palette();
    ASSERT_NE(p.color(QPalette::Light), p.color(QPalette::Dark));
    for (int y = 0; y < image.height(); ++y) {
        ASSERT_EQ(image.pixel(0, y), p.color(QPalette::Light).rgb()) << y;
        ASSERT_EQ(image.pixel(1, y), p.color(QPalette::Dark).rgb()) << y;
        for (int x = 2; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), p.color(QPalette::Button).rgb()) << x << "," << y << ": nothing else";
    }
}

TEST(Controls, FramesAreDrawnInTheDrawingInk)
{
    struct Case {
        const char *what;
        QColor face;
        QColor text;
        QColor outline;
    };
    const Case cases[] = {
        {"light palette", QColor(239, 239, 239), Qt::black, Qt::black},
        {"dark palette", QColor(53, 53, 53), QColor(238, 238, 238), QColor(238, 238, 238)},
    };
    for (const Case &c : cases) {
        QWidget form;
        QPalette palette = form.palette();
        palette.setColor(QPalette::Button, c.face);
        palette.setColor(QPalette::Window, c.face);
        palette.setColor(QPalette::ButtonText, c.text);
        form.setPalette(palette);
        form.setBackgroundRole(QPalette::Button);
        form.setAutoFillBackground(true);
        form.resize(100, 100);
        auto *frame = new ShapeFrame(QStringLiteral("Shape1"), &form, QRect(8, 8, 57, 41));
        const QImage image = grabbed(*frame);
        for (QPoint p : {QPoint(0, 0), QPoint(56, 0), QPoint(0, 40), QPoint(56, 40), QPoint(28, 0), QPoint(0, 20)})
            EXPECT_EQ(image.pixel(p), c.outline.rgb()) << c.what << " at " << p.x() << "," << p.y();
        EXPECT_EQ(image.pixel(28, 20), c.face.rgb()) << c.what << ": clear inside";
    }
}
