#include "marking/image_view.h"
#include "shell/app_info.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/about_window.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Termination::resetForTests();
        forms = std::make_unique<Forms>();
        form1 = forms->Form1.get();
    }
    void TearDown() override { Termination::resetForTests(); }

    std::unique_ptr<Forms> forms;
    TForm1 *form1 = nullptr;
};

// Runs the event loop until it exits or `ms` pass; returns whether it exited by itself.
bool eventLoopEndsWithin(int ms)
{
    bool timedOut = false;
    QTimer::singleShot(ms, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    const int code = QApplication::exec();
    return !timedOut && code == 0;
}

} // namespace

TEST_F(MainWindowTest, TitlesAndFixedSize)
{
    EXPECT_EQ(form1->windowTitle(), QStringLiteral("Flatora It!  v1.0"));
    EXPECT_STREQ(kApplicationTitle, "Flatora It! v1.0");
    EXPECT_EQ(form1->size(), QSize(761, 413));
    EXPECT_EQ(form1->minimumSize(), form1->maximumSize());
    EXPECT_EQ(form1->pos(), QPoint(147, 87));
    EXPECT_EQ(forms->Form2->windowTitle(), QStringLiteral("About Flatora It! v1.0         by Brelko"));
    EXPECT_EQ(forms->Form2->size(), QSize(321, 321));
    EXPECT_EQ(form1->helpFile(), QStringLiteral("help.hlp"));
    EXPECT_STREQ(kApplicationHelpFile, "\\help.hlp");
}

TEST_F(MainWindowTest, StartingStateOfEveryControl)
{
    struct Row {
        const char *name;
        QRect geometry;
        bool enabled;
        const char *caption; // nullptr: no caption to check
    };
    const Row rows[] = {
        {"Button1", {16, 328, 32, 32}, false, nullptr},    {"Button6", {56, 328, 32, 32}, false, nullptr},
        {"Button7", {16, 368, 32, 32}, false, nullptr},    {"Button8", {56, 368, 32, 32}, false, nullptr},
        {"Button2", {112, 336, 41, 57}, false, "Do it !"}, {"Button4", {176, 328, 65, 33}, true, "Load tex ..."},
        {"Button5", {176, 368, 65, 33}, false, "Save tex ..."}, {"Label5", {288, 320, 197, 38}, true, "Flatora It !"},
        {"Button9", {280, 368, 65, 33}, true, "Help !"},   {"Button10", {352, 368, 65, 33}, true, "About ..."},
        {"Button3", {424, 368, 65, 33}, true, "Exit"},     {"Label3", {552, 336, 36, 13}, true, "Scale : "},
        {"SB2", {592, 336, 121, 16}, true, nullptr},       {"Label4", {720, 336, 32, 13}, true, "100 %"},
        {"Label2", {536, 368, 55, 13}, false, "Brightness :"}, {"SBr", {592, 368, 121, 16}, false, nullptr},
        {"Label1", {720, 368, 32, 13}, false, "0"},        {"ScrollBox1", {0, 0, 369, 313}, true, nullptr},
        {"ScrollBox2", {376, 0, 377, 313}, true, nullptr}, {"Shape1", {8, 320, 89, 89}, true, nullptr},
        {"Shape2", {104, 320, 57, 89}, true, nullptr},     {"Shape3", {168, 320, 81, 89}, true, nullptr},
        {"Shape4", {272, 360, 225, 49}, true, nullptr},    {"Shape5", {528, 320, 233, 89}, true, nullptr},
        {"Bevel2", {521, 316, 7, 97}, true, nullptr},
    };
    for (const Row &r : rows) {
        auto *w = form1->findChild<QWidget *>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->geometry(), r.geometry) << r.name;
        EXPECT_EQ(w->isEnabled(), r.enabled) << r.name;
        if (!r.caption)
            continue;
        QString caption;
        if (auto *b = qobject_cast<QToolButton *>(w))
            caption = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            caption = l->text();
        EXPECT_EQ(caption, QString::fromLatin1(r.caption)) << r.name;
    }
    EXPECT_EQ(form1->SB2->minimum(), 25);
    EXPECT_EQ(form1->SB2->maximum(), 500);
    EXPECT_EQ(form1->SB2->value(), 100);
    EXPECT_EQ(form1->SB2->singleStep(), 1);
    EXPECT_EQ(form1->SBr->minimum(), -255);
    EXPECT_EQ(form1->SBr->maximum(), 255);
    EXPECT_EQ(form1->SBr->value(), 0);
    EXPECT_EQ(form1->I1->picture(), nullptr);
    EXPECT_EQ(form1->I2->picture(), nullptr);
    for (QToolButton *b : {form1->Button1, form1->Button6, form1->Button7, form1->Button8, form1->Button2,
                           form1->Button4, form1->Button5, form1->Button9, form1->Button10, form1->Button3})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
}

TEST_F(MainWindowTest, TabWalksTheWindowedControlsAndArrowsMoveTheZoom)
{
    form1->show();
    QApplication::setActiveWindow(form1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    const QList<QWidget *> order{form1->ScrollBox1, form1->SBr, form1->SB2, form1->ScrollBox2};
    QList<QWidget *> chain{form1->ScrollBox1};
    for (QWidget *w = form1->ScrollBox1->nextInFocusChain(); w != form1->ScrollBox1; w = w->nextInFocusChain())
        if (order.contains(w))
            chain.append(w);
    EXPECT_EQ(chain, order);

    // SBr is disabled, so Tab goes from ScrollBox1 straight to SB2.
    form1->ScrollBox1->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form1->ScrollBox1);
    QTest::keyClick(form1->ScrollBox1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form1->SB2);
    QTest::keyClick(form1->SB2, Qt::Key_Right);
    EXPECT_EQ(form1->SB2->value(), 101);
    EXPECT_EQ(form1->Label4->text(), QStringLiteral("101 %"));
    QTest::keyClick(form1->SB2, Qt::Key_Left);
    QTest::keyClick(form1->SB2, Qt::Key_Left);
    EXPECT_EQ(form1->Label4->text(), QStringLiteral("99 %"));
    QTest::keyClick(form1->SB2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form1->ScrollBox2);

    // Once enabled, SBr takes its place between them.
    form1->SBr->setEnabled(true);
    form1->ScrollBox1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form1->ScrollBox1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form1->SBr);
}

// A label sized to its text keeps its box, and its caption fits it in the
// substitute face at the face's height and style: no label reaches into a
// neighbour.
TEST_F(MainWindowTest, LabelsSizedToTextFitTheirBoxes)
{
    struct Row {
        QLabel *label;
        int pixelHeight;
        bool bold;
    };
    const Row rows[] = {{form1->Label2, 11, false}, {form1->Label3, 11, false}, {form1->Label5, 27, true}};
    for (const Row &r : rows) {
        const std::string name = r.label->objectName().toStdString();
        EXPECT_LE(r.label->fontMetrics().horizontalAdvance(r.label->text()), r.label->width()) << name;
        EXPECT_EQ(r.label->font().pixelSize(), r.pixelHeight) << name;
        EXPECT_EQ(r.label->font().bold(), r.bold) << name;
        for (QWidget *other : form1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other == r.label || other->isWindow() || dynamic_cast<ShapeFrame *>(other) || dynamic_cast<LeftBevel *>(other))
                continue; // the frames lie beneath what they enclose; the save dialog is a window
            EXPECT_FALSE(r.label->geometry().intersects(other->geometry()))
                << name << " overlaps " << other->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, ToolStateStartsEmpty)
{
    const ToolState &s = forms->State;
    for (const CornerPoint &c : s.Corners)
        EXPECT_EQ(c, (CornerPoint{0, 0}));
    EXPECT_TRUE(s.SourceCopy.isEmpty());
    EXPECT_EQ(s.SourceCopy.width(), 0);
    EXPECT_TRUE(s.ResultBitmap.isEmpty());
    EXPECT_TRUE(s.SourceFileName.isEmpty());
    EXPECT_FALSE(s.PickerDone);
    EXPECT_EQ(s.ResultColumns, 0);
    EXPECT_EQ(s.ResultRows, 0);
    EXPECT_FALSE(s.FreeQuadHintShown || s.RectHintShown || s.ParallelQuadHintShown || s.VerticalQuadHintShown);
}

TEST_F(MainWindowTest, AboutShowsOneWindowInFrontAndHidesAgain)
{
    form1->show();
    QTest::mouseClick(form1->Button10, Qt::LeftButton);
    QTest::mouseClick(form1->Button10, Qt::LeftButton);
    TForm2 *about = forms->Form2.get();
    EXPECT_TRUE(about->isVisible());
    int aboutWindows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        aboutWindows += w->isVisible() && qobject_cast<QWidget *>(w) && w->objectName() == "Form2";
    EXPECT_EQ(aboutWindows, 1);
    EXPECT_TRUE(form1->isEnabled()) << "not modal";

    QTest::mouseClick(about->Button1, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    QTest::mouseClick(form1->Button10, Qt::LeftButton);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->Memo1->toPlainText().split('\n'), TForm2::memoLines()) << "same content again";
}

TEST_F(MainWindowTest, AboutMemoKeepsItsBlanks)
{
    const QStringList lines = forms->Form2->Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "If you enjoy this utility, and you think that");
    EXPECT_EQ(lines[1], "this is cool, extra, super and maybe if you found ");
    EXPECT_EQ(lines[2], "some bugs ");
    EXPECT_EQ(lines[3], "Just email us at   :");
    EXPECT_TRUE(lines[4].startsWith(QString(11, ' ')) && lines[4][11] != ' ');
    EXPECT_TRUE(lines[5].startsWith(QString(13, ' ')) && lines[5][13] != ' ');
    EXPECT_EQ(lines[6], "And of course visit sites :");
    EXPECT_TRUE(lines[7].startsWith(QString(5, ' ')) && lines[7].endsWith("    for programming") &&
                !lines[7].endsWith("     for programming"));
    EXPECT_TRUE(lines[8].startsWith(QString(5, ' ')) && lines[8].endsWith("     for 3dmax & tutorz") &&
                !lines[8].endsWith("      for 3dmax & tutorz"));
    EXPECT_EQ(lines[9], QString(6, ' '));
    EXPECT_EQ(lines[10], QString());
    EXPECT_TRUE(forms->Form2->Memo1->isReadOnly());
    EXPECT_EQ(forms->Form2->findChild<QLabel *>("Label3")->text(), "Author:          Brelko ");
}

TEST_F(MainWindowTest, AboutTitleLinesArePurple)
{
    for (const char *name : {"Label1", "Label2"}) {
        auto *label = forms->Form2->findChild<QLabel *>(name);
        const QImage shown = label->grab().toImage();
        int purple = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                purple += shown.pixel(x, y) == qRgb(128, 0, 128);
        EXPECT_GT(purple, 20) << name;
    }
}

TEST_F(MainWindowTest, ClosingAboutDoesNotEndTheProgram)
{
    form1->show();
    QTest::mouseClick(form1->Button10, Qt::LeftButton);
    QTimer::singleShot(0, [&] { forms->Form2->close(); });
    EXPECT_FALSE(eventLoopEndsWithin(300));
    EXPECT_FALSE(forms->Form2->isVisible());
    EXPECT_TRUE(form1->isVisible());
}

TEST_F(MainWindowTest, ExitEndsTheEventLoop)
{
    form1->show();
    QTest::mouseClick(form1->Button10, Qt::LeftButton); // with the About window open
    QTimer::singleShot(0, [&] { QTest::mouseClick(form1->Button3, Qt::LeftButton); });
    EXPECT_TRUE(eventLoopEndsWithin(5000));
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheEventLoop)
{
    form1->show();
    QTimer::singleShot(0, [&] { form1->close(); });
    EXPECT_TRUE(eventLoopEndsWithin(5000));
}

TEST_F(MainWindowTest, HelpDoesNothing)
{
    form1->show();
    testsupport::ErrorBoxRecorder boxes;
    QTest::mouseClick(form1->Button9, Qt::LeftButton);
    QTest::keyClick(form1, Qt::Key_F1);
    EXPECT_TRUE(boxes.texts.isEmpty());
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != form1) {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
    }
}
