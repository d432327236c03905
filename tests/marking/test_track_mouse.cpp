// The application-wide mouse hook and the click wait, driven by injected
// window-system events.
#include "marking/track_mouse.h"

#include "marking/click_wait.h"
#include "marking/image_view.h"
#include "marking/input_script.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/about_window.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {

using inputscript::rawMouse;
using inputscript::Script;
using inputscript::tap;

class TrackMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Termination::resetForTests();
        forms = std::make_unique<Forms>();
        form1 = forms->Form1.get();
        form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1));
        window = form1->windowHandle();
        hook = form1->findChild<TrackMouse *>();
        ASSERT_NE(hook, nullptr);
    }
    void TearDown() override
    {
        forms.reset();
        Termination::resetForTests();
    }

    ToolState &state() { return forms->State; }

    // A point of the source box's client area (its viewport) in Form1's window.
    QPoint inSourceBox(QPoint p) const { return form1->ScrollBox1->viewport()->mapTo(form1, p); }
    QPoint inResultBox(QPoint p) const { return form1->ScrollBox2->viewport()->mapTo(form1, p); }

    void showLargeSource(int hScroll, int vScroll)
    {
        form1->I1->setPicture(std::make_unique<BitmapPicture>(testsupport::patternBitmap(1000, 800)));
        QCoreApplication::processEvents();
        form1->ScrollBox1->horizontalScrollBar()->setValue(hScroll);
        form1->ScrollBox1->verticalScrollBar()->setValue(vScroll);
        ASSERT_EQ(form1->ScrollBox1->horizontalScrollBar()->value(), hScroll);
        ASSERT_EQ(form1->ScrollBox1->verticalScrollBar()->value(), vScroll);
    }

    // Runs WaitForClick while `steps` are injected one per pass.
    QPoint waitWith(std::vector<Script::Step> steps)
    {
        Script script(std::move(steps), inputscript::pressThenRelease(window, QPoint(260, 318)));
        WaitForClick(state(), *hook, *form1->ScrollBox1);
        EXPECT_TRUE(script.allRun()) << "the wait ended after " << script.stepsRun() << " steps";
        return {state().MouseX, state().MouseY};
    }

    std::unique_ptr<Forms> forms;
    TForm1 *form1 = nullptr;
    QWindow *window = nullptr;
    TrackMouse *hook = nullptr;
};

// A press of another button or on a scroll bar; moves are taken everywhere.
TEST_F(TrackMouseTest, PositionsAndPressesAsEachWindowedControlReportsThem)
{
    forms->Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forms->Form2.get()));
    QWindow *about = forms->Form2->windowHandle();
    QWidget *memo = forms->Form2->Memo1->viewport();
    const QPoint memoPoint = memo->mapTo(forms->Form2.get(), QPoint(10, 12));
    QPushButton *ok = forms->Form2->Button1;
    const QPoint okPoint = ok->mapTo(forms->Form2.get(), QPoint(5, 6));
    const QPoint border(0, 150); // ScrollBox1's sunken border
    ASSERT_EQ(form1->childAt(border), form1->ScrollBox1);
    QScrollBar *zoom = form1->SB2;
    const QPoint onZoom = zoom->mapTo(form1, QPoint(8, 4));

    struct Row {
        const char *what;
        std::function<void()> act;
        std::uint16_t clickFlag;
        bool pressTaken;
        std::optional<QPoint> mouse; // nullopt: unchanged
    };
    const Row rows[] = {
        {"move over the picture", [&] { QTest::mouseMove(window, inSourceBox({30, 40})); }, 0, false, QPoint(30, 40)},
        {"left press there", [&] { QTest::mousePress(window, Qt::LeftButton, {}, inSourceBox({30, 40})); }, 1, true,
         QPoint(30, 40)},
        {"its release", [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, inSourceBox({30, 40})); }, 0, false,
         std::nullopt},
        {"move over a label", [&] { QTest::mouseMove(window, {560, 340}); }, 0, false, QPoint(560, 340)},
        {"move over a speed button", [&] { QTest::mouseMove(window, {290, 380}); }, 0, false, QPoint(290, 380)},
        {"left press on a speed button", [&] { QTest::mousePress(window, Qt::LeftButton, {}, {290, 380}); }, 1, true,
         std::nullopt},
        {"its release", [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, {290, 380}); }, 0, false, std::nullopt},
        {"move over a frame shape", [&] { QTest::mouseMove(window, {10, 322}); }, 0, false, QPoint(10, 322)},
        {"move over the bevel", [&] { QTest::mouseMove(window, {523, 330}); }, 0, false, QPoint(523, 330)},
        {"left press on the window's background", [&] { QTest::mousePress(window, Qt::LeftButton, {}, {523, 330}); },
         1, true, std::nullopt},
        {"its release", [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, {523, 330}); }, 0, false, std::nullopt},
        {"move over the zoom slider", [&] { QTest::mouseMove(window, onZoom); }, 0, false, QPoint(8, 4)},
        {"left press on the zoom slider", [&] { QTest::mousePress(window, Qt::LeftButton, {}, onZoom); }, 0, false,
         std::nullopt},
        {"its release", [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, onZoom); }, 0, false, std::nullopt},
        {"move over the result view", [&] { QTest::mouseMove(window, inResultBox({10, 11})); }, 0, false,
         QPoint(10, 11)},
        {"move left of the window", [&] { QTest::mouseMove(window, {-5, 10}); }, 0, false, QPoint(65531, 10)},
        {"move above the window", [&] { QTest::mouseMove(window, {10, -3}); }, 0, false, QPoint(10, 65533)},
        {"move onto the source box's border", [&] { QTest::mouseMove(window, border); }, 0, false, std::nullopt},
        {"left press on that border", [&] { QTest::mousePress(window, Qt::LeftButton, {}, border); }, 0, false,
         std::nullopt},
        {"its release", [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, border); }, 0, false, std::nullopt},
        {"right click on the picture", [&] { tap(window, inSourceBox({20, 21}), Qt::RightButton); }, 0, false,
         QPoint(20, 21)},
        {"right press alone", [&] { QTest::mousePress(window, Qt::RightButton, {}, inSourceBox({20, 21})); }, 0, false,
         std::nullopt},
        {"its release", [&] { QTest::mouseRelease(window, Qt::RightButton, {}, inSourceBox({20, 21})); }, 0, false,
         std::nullopt},
        {"middle press", [&] { QTest::mousePress(window, Qt::MiddleButton, {}, inSourceBox({20, 21})); }, 0, false,
         std::nullopt},
        {"its release", [&] { QTest::mouseRelease(window, Qt::MiddleButton, {}, inSourceBox({20, 21})); }, 0, false,
         std::nullopt},
        {"left press, then a key", [&] {
             QTest::mousePress(window, Qt::LeftButton, {}, inSourceBox({20, 21}));
             QTest::keyClick(window, Qt::Key_A);
         }, 0, true, std::nullopt},
        {"its release", [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, inSourceBox({20, 21})); }, 0, false,
         std::nullopt},
        {"move over the About window's memo", [&] { QTest::mouseMove(about, memoPoint); }, 0, false, QPoint(10, 12)},
        {"left press there", [&] { QTest::mousePress(about, Qt::LeftButton, {}, memoPoint); }, 1, true,
         std::nullopt},
        {"its release", [&] { QTest::mouseRelease(about, Qt::LeftButton, {}, memoPoint); }, 0, false, std::nullopt},
        {"move over the About window's push button", [&] { QTest::mouseMove(about, okPoint); }, 0, false,
         QPoint(5, 6)},
    };
    for (const Row &row : rows) {
        hook->forgetPress();
        const QPoint before(state().MouseX, state().MouseY);
        row.act();
        EXPECT_EQ(state().ClickFlag, row.clickFlag) << row.what;
        EXPECT_EQ(hook->pressTaken(), row.pressTaken) << row.what;
        EXPECT_EQ(QPoint(state().MouseX, state().MouseY), row.mouse.value_or(before)) << row.what;
    }
}

TEST_F(TrackMouseTest, DoubleClicksSecondPressIsNoPress)
{
    const QPoint p = inSourceBox({40, 30});
    const int t = QTest::lastMouseTimestamp + 10000;
    QTest::mouseMove(window, p);
    rawMouse(window, p, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, t);
    EXPECT_EQ(state().ClickFlag, 1);
    rawMouse(window, p, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, t + 5);
    hook->forgetPress();
    rawMouse(window, p, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, t + 10);
    EXPECT_EQ(state().ClickFlag, 0);
    EXPECT_FALSE(hook->pressTaken());
    rawMouse(window, p, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, t + 15);
    rawMouse(window, p, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, t + 5000);
    EXPECT_EQ(state().ClickFlag, 1) << "a press long after is a press again";
    EXPECT_TRUE(hook->pressTaken());
    rawMouse(window, p, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, t + 5005);
}

TEST_F(TrackMouseTest, WaitTakesATapAndAddsTheScrollPositions)
{
    struct Case {
        int hScroll, vScroll;
        QPoint client, expected;
    };
    const Case cases[] = {
        {0, 0, {30, 40}, {30, 40}},
        {100, 50, {30, 40}, {130, 90}},
        {0, 37, {200, 5}, {200, 42}},
    };
    for (const Case &c : cases) {
        showLargeSource(c.hScroll, c.vScroll);
        state().ClickFlag = 1; // the wait starts by clearing it
        const QPoint at = waitWith({[&] { tap(window, inSourceBox(c.client)); }});
        EXPECT_EQ(at, c.expected) << "scrolled by " << c.hScroll << "," << c.vScroll;
    }
}

TEST_F(TrackMouseTest, ScrollPositionsAreAddedOnceWhenNoMoveCameBetweenPresses)
{
    showLargeSource(100, 50);
    const QPoint p = inSourceBox({30, 40});
    EXPECT_EQ(waitWith({[&] { tap(window, p); }}), QPoint(130, 90));
    // The same spot again: no move message between the two presses.
    EXPECT_EQ(waitWith({[&] {
                  QTest::mousePress(window, Qt::LeftButton, {}, p);
                  QTest::mouseRelease(window, Qt::LeftButton, {}, p);
              }}),
              QPoint(130, 90));
}

TEST_F(TrackMouseTest, PressesThatDoNotEndTheWait)
{
    showLargeSource(0, 0);
    QScrollBar *vertical = form1->ScrollBox1->verticalScrollBar();
    const QPoint onVerticalBar = vertical->mapTo(form1, QPoint(vertical->width() / 2, vertical->height() / 2));
    const QPoint target = inSourceBox({60, 70});
    int t = 0;
    struct Case {
        const char *what;
        Script::Step notTaken;
    };
    const Case cases[] = {
        {"right click", [&] { tap(window, inSourceBox({10, 10}), Qt::RightButton); }},
        {"middle click", [&] { tap(window, inSourceBox({10, 10}), Qt::MiddleButton); }},
        {"press on the source box's scroll bar", [&] { tap(window, onVerticalBar); }},
        {"press on the source box's border", [&] { tap(window, QPoint(0, 150)); }},
        {"second press of a double click", [&] {
             rawMouse(window, inSourceBox({15, 15}), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, t + 20);
             rawMouse(window, inSourceBox({15, 15}), QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, t + 25);
         }},
    };
    for (const Case &c : cases) {
        // A first press ends one wait; the case's press comes in the next.
        t = QTest::lastMouseTimestamp + 10000;
        waitWith({[&] {
            QTest::mouseMove(window, inSourceBox({15, 15}));
            rawMouse(window, inSourceBox({15, 15}), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, t);
            rawMouse(window, inSourceBox({15, 15}), QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, t + 5);
        }});
        const QPoint at = waitWith({c.notTaken, [&] { tap(window, target); }});
        const QPoint scroll(form1->ScrollBox1->horizontalScrollBar()->value(), vertical->value());
        EXPECT_EQ(at, QPoint(60, 70) + scroll) << c.what;
    }
    EXPECT_GT(vertical->value(), 0) << "the scroll bar press scrolled the view, and that offset was added";
}

TEST_F(TrackMouseTest, APressOnAButtonIsTakenAndTheButtonStillWorks)
{
    const QPoint onAbout = form1->Button10->mapTo(form1, QPoint(8, 12));
    EXPECT_EQ(waitWith({[&] { tap(window, onAbout); }}), onAbout);
    EXPECT_TRUE(forms->Form2->isVisible()) << "About ran nested inside the wait";
}

TEST_F(TrackMouseTest, APressInAnotherWindowIsTaken)
{
    forms->Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forms->Form2.get()));
    QWidget *memo = forms->Form2->Memo1->viewport();
    const QPoint p = memo->mapTo(forms->Form2.get(), QPoint(21, 9));
    EXPECT_EQ(waitWith({[&] { tap(forms->Form2->windowHandle(), p); }}), QPoint(21, 9));
}

TEST_F(TrackMouseTest, TheFirstPressOfAPassEndsTheWait)
{
    // Two taps in one pass: the first press is the one taken.
    const QPoint first = inSourceBox({11, 12});
    const QPoint second = inSourceBox({50, 60});
    EXPECT_EQ(waitWith({[&] {
                  tap(window, first);
                  tap(window, second);
              }}),
              QPoint(11, 12));
    EXPECT_EQ(state().ClickFlag, 0) << "the release came last";
}

TEST_F(TrackMouseTest, TheWaitSleepsBetweenPasses)
{
    const std::clock_t start = std::clock();
    QTimer::singleShot(400, [&] { tap(window, inSourceBox({5, 5})); });
    bool tapLost = false;
    QTimer guard; // ends the wait should the tap not be taken, so the test cannot hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        tapLost = true;
        tap(window, inSourceBox({5, 5}));
    });
    guard.start(10000);
    WaitForClick(state(), *hook, *form1->ScrollBox1);
    guard.stop();
    EXPECT_FALSE(tapLost);
    const double cpuSeconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuSeconds, 0.2) << "a wait of 0.4 s kept the processor busy";
}

} // namespace
