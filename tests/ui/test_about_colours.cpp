// The About window's fixed text colours under light and dark palettes.
#include "shell/termination.h"
#include "ui/about_window.h"
#include "ui/forms.h"
#include "ui/readable_colour.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

QPalette darkPalette()
{
    QPalette p;
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
        p.setColor(role, QColor(45, 45, 48));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, QColor(230, 230, 230));
    return p;
}

struct TextColours {
    QColor title, version, author, idea, memo;
};

TextColours coloursOf(const TForm2 &about)
{
    return {about.Label1->palette().color(QPalette::WindowText), about.Label2->palette().color(QPalette::WindowText),
            about.Label3->palette().color(QPalette::WindowText), about.Label4->palette().color(QPalette::WindowText),
            about.Memo1->palette().color(QPalette::Text)};
}

} // namespace

TEST(ReadableColour, ContrastRatiosAndLightenedColours)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // The grey that is the usual example of just passing, and the one of just failing.
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // A light background keeps every colour as it is, readable or not.
    EXPECT_EQ(readableOn(QColor(128, 0, 128), QColor(240, 240, 240)), QColor(128, 0, 128));
    EXPECT_EQ(readableOn(QColor(250, 250, 0), Qt::white), QColor(250, 250, 0));
    const QColor backgrounds[] = {QColor(0, 0, 0), QColor(45, 45, 48), QColor(30, 60, 90), QColor(80, 80, 80)};
    const QColor fixed[] = {QColor(128, 0, 128), QColor(0, 0, 0), QColor(0, 0, 200), QColor(200, 0, 0)};
    for (const QColor &bg : backgrounds)
        for (const QColor &c : fixed) {
            const QColor readable = readableOn(c, bg);
            SCOPED_TRACE(c.name().toStdString() + " on " + bg.name().toStdString());
            EXPECT_GE(contrastRatio(readable, bg), kMinTextContrast);
            if (c.hslHue() >= 0) {
                EXPECT_NEAR(readable.hslHue(), c.hslHue(), 2) << readable.name().toStdString();
            }
            // Just enough: one step darker would not do.
            const QColor hsl = readable.toHsl();
            if (hsl.lightness() > c.toHsl().lightness()) {
                EXPECT_LT(contrastRatio(QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), hsl.lightness() - 2), bg),
                          kMinTextContrast);
            }
        }
}

TEST(AboutColours, DarkPaletteLightensTheFixedColoursLightKeepsThem)
{
    Termination::resetForTests();
    const QPalette original = QApplication::palette();
    auto forms = std::make_unique<Forms>();
    TForm2 &about = *forms->Form2;
    const TextColours light = coloursOf(about);
    EXPECT_EQ(light.title, QColor(128, 0, 128));
    EXPECT_EQ(light.version, QColor(128, 0, 128));
    EXPECT_EQ(light.author, QColor(Qt::black));
    EXPECT_EQ(light.idea, QColor(Qt::black));
    EXPECT_EQ(light.memo, QColor(Qt::black));

    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();
    const QColor face = about.palette().color(QPalette::Button);
    ASSERT_EQ(face, QColor(45, 45, 48));
    const TextColours dark = coloursOf(about);
    for (const QColor &c : {dark.title, dark.version, dark.author, dark.idea, dark.memo})
        EXPECT_GE(contrastRatio(c, face), kMinTextContrast) << c.name().toStdString();
    EXPECT_NEAR(dark.title.hslHue(), 300, 2) << "purple stays purple";
    EXPECT_EQ(about.Memo1->palette().color(QPalette::Base), face);

    QApplication::setPalette(original);
    QCoreApplication::processEvents();
    const TextColours back = coloursOf(about);
    EXPECT_EQ(back.title, light.title);
    EXPECT_EQ(back.memo, light.memo);
    forms.reset();
    Termination::resetForTests();
}
