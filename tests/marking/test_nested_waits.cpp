// What a click wait takes while a box, a dialog or the picker of a handler
// running nested inside it is up, with real boxes and injected input.
#include "extract/bmp_writer.h"
#include "marking/click_wait.h"
#include "marking/input_script.h"
#include "marking/track_mouse.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "support/window_in_folder.h"
#include "ui/file_list_box.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using inputscript::Script;
using inputscript::tap;

// A spot of a widget, looked up when the step runs (boxes come and go).
struct Spot {
    QWidget *widget = nullptr;
    QPoint local;
};
using FindSpot = std::function<Spot()>;

Spot centreOf(QWidget *widget)
{
    return {widget, widget ? widget->rect().center() : QPoint()};
}

// A move to the spot and a press there, then its release in the next pass:
// delivered to the spot's top-level window, as the window system does.
std::vector<Script::Step> pressAndRelease(FindSpot find)
{
    auto deliver = [find](bool press) {
        return [find, press] {
            const Spot spot = find();
            ASSERT_NE(spot.widget, nullptr) << "nothing to press on";
            QWidget *top = spot.widget->window();
            const QPoint at = spot.widget->mapTo(top, spot.local);
            QWindow *window = top->windowHandle();
            if (press) {
                QTest::mouseMove(window, at);
                QTest::mousePress(window, Qt::LeftButton, {}, at);
            } else {
                QTest::mouseRelease(window, Qt::LeftButton, {}, at);
            }
        };
    };
    return {deliver(true), deliver(false)};
}

// The OK button of the modal message box up now, when it has `icon`.
QWidget *boxOk(QMessageBox::Icon icon)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || box->icon() != icon)
        return nullptr;
    return box->button(QMessageBox::Ok);
}

QFileDialog *saveDialogUp()
{
    return qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
}

QWidget *saveDialogCancel()
{
    QFileDialog *dialog = saveDialogUp();
    auto *buttons = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
    return buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
}

class NestedWaitTest : public testsupport::WindowInFolderFixture {
protected:
    void SetUp() override
    {
        WindowInFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        hook = form1->findChild<TrackMouse *>();
        ASSERT_NE(hook, nullptr);
        source = testsupport::patternBitmap(200, 150);
        sourcePath = inFolder(QStringLiteral("source.bmp"));
        saveBitmapFile(sourcePath, source);
        state().SourceFileName = sourcePath;
        state().SourceCopy = source;
        state().RectHintShown = true; // no hint box in the way
        for (QToolButton *b : {form1->Button1, form1->Button6, form1->Button7, form1->Button8})
            b->setEnabled(true);
    }
    QPoint atPicture(QPoint p) const { return form1->ScrollBox1->viewport()->mapTo(form1, p); }
    QPoint onButton(QToolButton *button) const { return button->mapTo(form1, QPoint(10, 10)); }

    // Should a step go wrong: closes what is up, else presses the background.
    Script::Step unblock()
    {
        auto press = inputscript::pressThenRelease(window, QPoint(260, 318));
        return [this, press] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            else if (forms->Form3->isVisible())
                forms->Form3->close();
            else
                press();
        };
    }

    TrackMouse *hook = nullptr;
    Bitmap source;
    QString sourcePath;
};

// A rectangle capture: the press on a button is corner 1; its release starts
// the button's handler nested in the wait for corner 3, and everything
// pressed in what that handler shows is no corner. The capture still waits
// when the handler is done, and the next press on the picture is corner 3.
TEST_F(NestedWaitTest, PressesInWhatANestedHandlerShowsAreNoCorner)
{
    // The picker's line of the source file, once it is listed.
    const FindSpot sourceLine = [this] {
        FileListBox *list = forms->Form3->FLB1;
        const int row = int(list->names().indexOf(QStringLiteral("source.bmp")));
        if (!forms->Form3->isVisible() || row < 0)
            return Spot{};
        return Spot{list->viewport(), list->visualRect(list->model()->index(row, 0)).center()};
    };
    struct Row {
        const char *what;
        QToolButton *TForm1::*button;
        int zoom; // before the capture
        std::vector<std::vector<Script::Step>> inside;
    };
    const Row rows[] = {
        {"the error box of a failed Do it !", &TForm1::Button2, 100,
         {pressAndRelease([] { return centreOf(boxOk(QMessageBox::Critical)); })}},
        {"the zoom warning box of Save tex ..., then its dialog", &TForm1::Button5, 200,
         {pressAndRelease([] { return centreOf(boxOk(QMessageBox::Warning)); }),
          pressAndRelease([] { return centreOf(saveDialogCancel()); })}},
        {"the save dialog", &TForm1::Button5, 100,
         {pressAndRelease([] {
              QFileDialog *dialog = saveDialogUp();
              return centreOf(dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr);
          }),
          pressAndRelease([] { return centreOf(saveDialogCancel()); })}},
        {"the picker of Load tex ...", &TForm1::Button4, 100,
         {pressAndRelease(sourceLine), pressAndRelease([this] { return centreOf(forms->Form3->Button1); })}},
    };
    for (const Row &row : rows) {
        // A texture to save; then corners that make "Do it !" fail.
        state().Corners = {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
        form1->Button2->setEnabled(true);
        QTest::mouseClick(form1->Button2, Qt::LeftButton);
        ASSERT_TRUE(form1->Button5->isEnabled()) << row.what;
        state().Corners = {};
        form1->SB2->setValue(row.zoom);

        QToolButton *button = form1->*(row.button);
        const QPoint trigger = onButton(button);
        std::vector<Script::Step> steps{
            [&] {
                QTest::mouseMove(window, trigger);
                QTest::mousePress(window, Qt::LeftButton, {}, trigger);
            },
            // From a timer of its own, so that the script goes on ticking
            // while the handler's box or picker is up.
            [&] { QTimer::singleShot(0, [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, trigger); }); },
        };
        for (const std::vector<Script::Step> &inside : row.inside)
            steps.insert(steps.end(), inside.begin(), inside.end());
        bool handlerDone = false;
        std::optional<CornerPoint> thirdWhileWaiting;
        steps.push_back([&] {
            handlerDone = !QApplication::activeModalWidget() && !forms->Form3->isVisible() && form1->isVisible();
            thirdWhileWaiting = state().Corners[2];
        });
        steps.push_back([&] { tap(window, atPicture({150, 100})); });

        Script script(steps, unblock());
        QTest::mouseClick(form1->Button7, Qt::LeftButton);
        EXPECT_TRUE(script.allRun()) << row.what << ": the capture ended after " << script.stepsRun() << " steps";
        EXPECT_FALSE(script.unblocked()) << row.what;
        EXPECT_TRUE(handlerDone) << row.what;
        EXPECT_EQ(thirdWhileWaiting, CornerPoint{}) << row.what << ": no corner 3 before the last press";
        EXPECT_EQ(state().Corners[0], (CornerPoint{trigger.x(), trigger.y()})) << row.what;
        EXPECT_EQ(state().Corners[2], (CornerPoint{150, 100})) << row.what;
        EXPECT_TRUE(form1->Button1->isEnabled()) << row.what << ": the capture completed";
    }
    EXPECT_EQ(state().SourceFileName, sourcePath) << "the picker's line was pressed and opened";
}

// A box shown at the wait's own level: nothing in it reaches the hook, so
// neither its press nor the moves over it change the tool state.
TEST_F(NestedWaitTest, AModalBoxIsNotSeenByTheHook)
{
    QMessageBox *box = nullptr;
    std::optional<QPoint> mouseInBox;
    std::optional<std::uint16_t> clickFlagInBox;
    std::vector<Script::Step> steps{
        [&] { QTest::mouseMove(window, atPicture({30, 40})); },
        [&] {
            QTimer::singleShot(0, [&] {
                QMessageBox shown(QMessageBox::Information, QStringLiteral("box"), QStringLiteral("text"),
                                  QMessageBox::Ok, form1);
                box = &shown;
                shown.exec();
                box = nullptr;
            });
        },
    };
    const FindSpot ok = [&] { return centreOf(box ? box->button(QMessageBox::Ok) : nullptr); };
    const FindSpot text = [&] { return Spot{box, QPoint(12, 12)}; };
    const std::vector<Script::Step> inBox = pressAndRelease(text);
    steps.push_back(inBox[0]);
    steps.push_back([&] {
        mouseInBox = QPoint(state().MouseX, state().MouseY);
        clickFlagInBox = state().ClickFlag;
    });
    steps.push_back(inBox[1]);
    for (const Script::Step &step : pressAndRelease(ok))
        steps.push_back(step);
    steps.push_back([&] { tap(window, atPicture({60, 70})); });

    Script script(steps, unblock());
    WaitForClick(state(), *hook, *form1->ScrollBox1);
    EXPECT_TRUE(script.allRun()) << "the wait ended after " << script.stepsRun() << " steps";
    EXPECT_EQ(mouseInBox, QPoint(30, 40)) << "a move over the box is not taken";
    EXPECT_EQ(clickFlagInBox, 0) << "nor is a press in it";
    EXPECT_EQ(QPoint(state().MouseX, state().MouseY), QPoint(60, 70));
}

} // namespace
