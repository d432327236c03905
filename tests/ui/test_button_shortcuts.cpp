// The main window's keyboard shortcuts, pressed as a user presses them.
#include "extract/bmp_writer.h"
#include "marking/image_view.h"
#include "marking/input_script.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/about_window.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/main_window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ShortcutTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        window = f->windowHandle();
    }

    // A button's shortcut clicks it after showing it pressed for a moment.
    void press(QKeyCombination key)
    {
        QTest::keyClick(window, key.key(), key.keyboardModifiers());
        QTest::qWait(250);
    }

    QWindow *window = nullptr;
};

} // namespace

TEST_F(ShortcutTest, EveryButtonNamesItsKey)
{
    struct Case {
        QToolButton *button;
        QKeySequence key;
        QString tip;
    };
    const Case cases[] = {
        {f->Button4, QKeySequence(Qt::CTRL | Qt::Key_O), "Load tex ... (Ctrl+O)"},
        {f->Button1, QKeySequence(Qt::Key_1), "free (1)"},
        {f->Button6, QKeySequence(Qt::Key_2), "Pl quad (2)"},
        {f->Button7, QKeySequence(Qt::Key_3), "rect (3)"},
        {f->Button8, QKeySequence(Qt::Key_4), "vert PQ (4)"},
        {f->Button2, QKeySequence(Qt::CTRL | Qt::Key_Return), {}}, // its text names the mapping too
        {f->Button5, QKeySequence(Qt::CTRL | Qt::Key_S), "Save tex ... (Ctrl+S)"},
        {f->Button10, QKeySequence(Qt::CTRL | Qt::Key_F1), "About ... (Ctrl+F1)"},
        {f->Button3, QKeySequence(Qt::CTRL | Qt::Key_Q), "Exit (Ctrl+Q)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tip.toStdString());
        EXPECT_EQ(c.button->shortcut(), c.key);
        if (c.tip.isEmpty())
            EXPECT_TRUE(c.button->toolTip().endsWith("(Ctrl+Return)")) << c.button->toolTip().toStdString();
        else
            EXPECT_EQ(c.button->toolTip(), c.tip);
        EXPECT_EQ(c.button->focusPolicy(), Qt::NoFocus) << "still never focused";
        const QString key = c.key.toString(QKeySequence::NativeText);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(c.button);
        EXPECT_TRUE(face->text(QAccessible::Description).endsWith("(" + key + ")") ||
                    c.button->accessibleDescription().startsWith("Capture"))
            << face->text(QAccessible::Description).toStdString();
    }
    EXPECT_TRUE(f->Button9->shortcut().isEmpty()) << "Help ! keeps doing nothing";
}

// A shortcut does what the button's press does, only while it is enabled.
TEST_F(ShortcutTest, AKeyRunsItsButtonOnlyWhileEnabled)
{
    forms->State.SourceCopy = testsupport::patternBitmap(200, 150);
    forms->State.Corners = {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
    press(Qt::CTRL | Qt::Key_Return);
    EXPECT_EQ(f->I2->picture(), nullptr) << "Do it ! is disabled at start";
    f->Button2->setEnabled(true);
    press(Qt::CTRL | Qt::Key_Return);
    ASSERT_NE(f->I2->picture(), nullptr);
    EXPECT_EQ(f->I2->picture()->width(), 100);
    EXPECT_TRUE(f->Button5->isEnabled());

    press(Qt::CTRL | Qt::Key_F1);
    EXPECT_TRUE(forms->Form2->isVisible());
    forms->Form2->hide();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));

    EXPECT_FALSE(Termination::requested());
    press(Qt::CTRL | Qt::Key_Q);
    EXPECT_TRUE(Termination::requested());
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(" | ").toStdString();
}

// "3" starts the rectangle capture, which then takes its presses; while the
// mode buttons are disabled it does nothing.
TEST_F(ShortcutTest, ADigitStartsItsCapture)
{
    testsupport::WarningBoxRecorder hints;
    forms->State.SourceFileName =
        testsupport::writeTempFile("keys-source.bmp", encodeBmp24(testsupport::patternBitmap(200, 150)));
    press(Qt::Key_3);
    EXPECT_EQ(f->I1->picture(), nullptr) << "the mode buttons are disabled at start";

    for (QToolButton *b : {f->Button1, f->Button6, f->Button7, f->Button8})
        b->setEnabled(true);
    auto at = [&](QPoint p) { return f->ScrollBox1->viewport()->mapTo(f, p); };
    inputscript::Script script({[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {},
                                [&] { inputscript::tap(window, at({10, 20})); },
                                [&] { inputscript::tap(window, at({110, 70})); }},
                               inputscript::pressThenRelease(window, QPoint(260, 318)), 25);
    QTest::keyClick(window, Qt::Key_3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->Button2->isEnabled(); }, 10000));
    EXPECT_EQ(forms->State.Corners, (Quad{{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}));
    EXPECT_EQ(hints.texts.size(), 1);
    EXPECT_TRUE(hints.texts.value(0).startsWith("Select TWO points"));
}
