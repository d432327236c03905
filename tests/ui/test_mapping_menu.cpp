// The context menu that chooses how "Do it !" maps the texture.
#include "marking/image_view.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The settings go to a folder of this test's own, before anything reads them.
const QTemporaryDir &configHome()
{
    // A function-local static is built at the first call, so the initializer below gets a ready
    // folder while other globals are still being set up; its destructor removes the folder at
    // program exit.
    static QTemporaryDir dir;
    return dir;
}
// The lambda runs during static initialization, before main() starts a test, so the variable is
// set by the time a test body first builds a QSettings.
const bool kConfigMoved = [] {
    qputenv("XDG_CONFIG_HOME", configHome().path().toLocal8Bit());
    return true;
}();

class MappingMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kConfigMoved);
        // The tests in one process share the folder, and the refused-shape test ends with
        // Perspective chosen; without this clearing that choice would reach the next test's
        // window.
        QSettings(QStringLiteral("flatora-it"), QStringLiteral("flatora-it")).clear();
        Termination::resetForTests();
        open();
    }
    void open()
    {
        // Destroys the old forms first: a plain assignment would build the new set while the old
        // one still existed.
        forms.reset();
        forms = std::make_unique<Forms>();
        f = forms->Form1.get();
        // 200 x 120 pixels hold every corner used below, the farthest being (180, 110).
        forms->State.SourceCopy = testsupport::patternBitmap(200, 120);
    }
    void extract(Quad corners)
    {
        forms->State.Corners = corners;
        // The corners go straight into the state with no capture, so the button is enabled by
        // hand; a disabled one would ignore the click.
        f->Button2->setEnabled(true);
        QTest::mouseClick(f->Button2, Qt::LeftButton);
    }
    QString description() const
    {
        return QAccessible::queryAccessibleInterface(f->Button2)->text(QAccessible::Description);
    }

    std::unique_ptr<Forms> forms;
    TForm1 *f = nullptr;
    testsupport::ErrorBoxRecorder errors;
};

} // namespace

TEST_F(MappingMenuTest, MenuOffersTheTwoMappingsSweepFirstAndChecked)
{
    const QList<QAction *> actions = f->MappingMenu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Sweep as marked");
    EXPECT_EQ(actions[1]->text(), "Perspective, true proportions");
    EXPECT_TRUE(actions[0]->isCheckable() && actions[1]->isCheckable());
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_EQ(f->mapping(), TextureMapping::Sweep);
    EXPECT_TRUE(description().contains("Sweep as marked")) << description().toStdString();
    EXPECT_TRUE(description().contains("menu"));
    EXPECT_EQ(f->Button2->toolTip(), description());
}

TEST_F(MappingMenuTest, MenuOpensByRightClickMenuKeyAndShiftF10)
{
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    f->Button2->setEnabled(true); // as a capture leaves it
    // Reports whether `ask` brought the menu up, then hides it so that the next way in starts from
    // a closed menu.
    const auto opensOn = [&](const std::function<void()> &ask) {
        ask();
        QApplication::processEvents();
        const bool shown = f->MappingMenu->isVisible();
        f->MappingMenu->hide();
        return shown;
    };
    EXPECT_TRUE(opensOn([&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f->Button2->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(f->Button2, &event);
    }));
    EXPECT_TRUE(opensOn([&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f->I2->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(f->I2, &event);
    }));
    f->ScrollBox2->setFocus();
    EXPECT_TRUE(opensOn([&] {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), f->ScrollBox2->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(f->ScrollBox2, &event);
    }));
    // Here the key itself is sent, not a ready-made context-menu event, so the way from key to
    // menu is covered too.
    EXPECT_TRUE(opensOn([&] { QTest::keyClick(f->ScrollBox2, Qt::Key_F10, Qt::ShiftModifier); }));
}

TEST_F(MappingMenuTest, PerspectiveChangesWhatDoItGivesAndIsRemembered)
{
    // A rectangle of 100 x 50: the sweep and the perspective agree on it.
    const Quad rectangle{{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
    // A trapezoid: the sweep's size is x2 - x1 by y4 - y1; the perspective
    // keeps the longest side, the bottom one of 160 pixels, and the
    // proportions of the sides.
    const Quad trapezoid{{{40, 10}, {160, 10}, {180, 110}, {20, 110}}};
    extract(trapezoid);
    ASSERT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    // 160 - 40 = 120 wide and 110 - 10 = 100 high.
    EXPECT_EQ(forms->State.ResultBitmap.width(), 120);
    EXPECT_EQ(forms->State.ResultBitmap.height(), 100);

    f->PerspectiveAction->trigger();
    EXPECT_EQ(f->mapping(), TextureMapping::Perspective);
    EXPECT_TRUE(f->PerspectiveAction->isChecked());
    EXPECT_FALSE(f->SweepAction->isChecked());
    EXPECT_TRUE(description().contains("Perspective, true proportions")) << description().toStdString();
    extract(trapezoid);
    ASSERT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    // Bottom side: 180 - 20 = 160, against 120 for the top and about 102 for each slanted side.
    EXPECT_EQ(forms->State.ResultBitmap.width(), 160);
    EXPECT_EQ(forms->State.ResultColumns, 160);
    EXPECT_EQ(forms->State.ResultRows, forms->State.ResultBitmap.height() - 1);
    EXPECT_EQ(f->I2->viewWidth(), 160);
    EXPECT_TRUE(f->Button5->isEnabled());

    // The rectangle comes out as the very same pixels either way.
    extract(rectangle);
    // A copy, since open() below replaces the forms and their state along with them.
    const Bitmap perspective = forms->State.ResultBitmap;
    // The rectangle is 70 - 20 = 50 high, and ResultRows is one less than the bitmap's height.
    EXPECT_EQ(forms->State.ResultRows, 49);

    // A new window starts with the remembered choice.
    open();
    EXPECT_EQ(f->mapping(), TextureMapping::Perspective);
    EXPECT_TRUE(f->PerspectiveAction->isChecked());
    f->SweepAction->trigger();
    extract(rectangle);
    EXPECT_TRUE(forms->State.ResultBitmap == perspective);
    open();
    EXPECT_EQ(f->mapping(), TextureMapping::Sweep);
}

TEST_F(MappingMenuTest, APerspectiveShapeThatCannotBeMappedIsRefused)
{
    f->PerspectiveAction->trigger();
    // Corner 1 to 2 runs from (0, 0) to (100, 50) and 3 to 4 from (100, 0) to (0, 50); they meet
    // at (50, 25).
    extract({{{0, 0}, {100, 50}, {100, 0}, {0, 50}}});
    EXPECT_EQ(errors.texts,
              QStringList{"The sides from corner 1 to 2 and from corner 3 to 4 cross: the corners make a bow-tie."});
    EXPECT_FALSE(f->Button5->isEnabled());
    EXPECT_EQ(f->I2->picture(), nullptr);
}
