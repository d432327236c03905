// Whole corner captures through the mode buttons, with injected
// window-system input.
#include "core/capture_mode.h"
#include "extract/bmp_writer.h"
#include "extract/extract_texture.h"
#include "marking/image_view.h"
#include "marking/corner_editor.h"
#include "marking/input_script.h"
#include "marking/loupe.h"
#include "marking/marker_drawing.h"
#include "shell/termination.h"
#include "support/bmp_builder.h"
#include "support/test_support.h"
#include "ui/about_window.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QPointer>
#include <QWheelEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

using inputscript::Script;
using inputscript::tap;
using ButtonOf = QToolButton *TForm1::*;

constexpr QPoint kBackground(260, 318); // Form1's bare background

QByteArray jpegBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(90, 160, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return bytes;
}

QByteArray iconBytes()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 200, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    testsupport::IconEntryLayout entry;
    entry.data = png;
    return testsupport::iconFile({entry});
}

// Little-endian words of a metafile written by hand.
struct LittleEndian {
    QByteArray bytes;
    LittleEndian &u16(int v)
    {
        bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        return *this;
    }
    LittleEndian &u32(std::uint32_t v) { return u16(int(v & 0xffff)).u16(int(v >> 16)); }
};

// A placeable WMF of 100 x 80 pixels: a blue rectangle with a black border on
// the untouched background.
QByteArray wmfBytes()
{
    LittleEndian header;
    header.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(100).u16(80).u16(96).u32(0);
    int sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= std::uint8_t(header.bytes[i]) | (std::uint8_t(header.bytes[i + 1]) << 8);
    header.u16(sum);
    LittleEndian records;
    records.u32(7).u16(0x02FC).u16(0).u32(0x00C04010).u16(0); // CREATEBRUSHINDIRECT: solid, blue-ish
    records.u32(4).u16(0x012D).u16(0);                        // SELECTOBJECT 0
    records.u32(7).u16(0x041B).u16(70).u16(90).u16(10).u16(20); // RECTANGLE bottom, right, top, left
    records.u32(3).u16(0);                                     // EOF
    LittleEndian meta;
    const int words = 9 + int(records.bytes.size()) / 2;
    meta.u16(1).u16(9).u16(0x0300).u32(std::uint32_t(words)).u16(1).u32(7).u16(0);
    return header.bytes + meta.bytes + records.bytes;
}

// An EMF of 100 x 80 pixels at 96 dpi holding one filled rectangle.
QByteArray emfBytes()
{
    LittleEndian records;
    // EMR_CREATEBRUSHINDIRECT (39): slot 1, solid, colour, hatch.
    records.u32(39).u32(24).u32(1).u32(0).u32(0x0020A0E0).u32(0);
    // EMR_SELECTOBJECT (37) slot 1.
    records.u32(37).u32(12).u32(1);
    // EMR_RECTANGLE (43): left, top, right, bottom.
    records.u32(43).u32(24).u32(15).u32(12).u32(85).u32(66);
    // EMR_EOF (14).
    records.u32(14).u32(20).u32(0).u32(16).u32(20);
    const int headerSize = 100;
    LittleEndian head;
    head.u32(1).u32(headerSize);
    head.u32(0).u32(0).u32(99).u32(79);         // bounds in pixels
    head.u32(0).u32(0).u32(2645).u32(2090);     // frame in 0.01 mm
    head.u32(0x464D4520).u32(0x10000);          // " EMF", version
    head.u32(std::uint32_t(headerSize + records.bytes.size())).u32(5).u16(2).u16(0);
    head.u32(0).u32(0).u32(0);                  // description, palette entries
    head.u32(1024).u32(768).u32(271).u32(203);  // reference device: pixels, millimetres
    head.u32(0).u32(0).u32(0);                  // pixel format, OpenGL
    return head.bytes + records.bytes;
}

// Records the picture rectangles a view repaints.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget *view) { view->installEventFilter(this); }
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Termination::resetForTests();
        hints.emplace();
        forms = std::make_unique<Forms>();
        form1 = forms->Form1.get();
        form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1));
        window = form1->windowHandle();
    }
    void TearDown() override
    {
        forms.reset();
        hints.reset();
        Termination::resetForTests();
    }

    ToolState &state() { return forms->State; }
    Bitmap *viewSurface() { return form1->I1->picture() ? form1->I1->picture()->surface() : nullptr; }

    // A BMP source as a completed load leaves it: the file chosen, its copy
    // made, the mode buttons enabled.
    QString useSource(const Bitmap &bitmap, const QString &name = QStringLiteral("source.bmp"))
    {
        const QString path = testsupport::writeTempFile(name, encodeBmp24(bitmap));
        useSourceFile(path);
        state().SourceCopy = bitmap;
        return path;
    }
    // The whole load of "Load tex ...", with `path` chosen in the picker.
    void loadSource(const QString &path)
    {
        QTimer::singleShot(0, form1, [this, path] {
            state().SourceFileName = path;
            QTest::mouseClick(forms->Form3->Button1, Qt::LeftButton); // "Open"
        });
        QTest::mouseClick(form1->Button4, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void useSourceFile(const QString &path)
    {
        state().SourceFileName = path;
        for (QToolButton *b : {form1->Button1, form1->Button6, form1->Button7, form1->Button8})
            b->setEnabled(true);
    }

    // A picture point under the pointer of Form1's window, given the source
    // box's current scroll positions.
    QPoint atPicture(QPoint p) const
    {
        const QPoint scroll(form1->ScrollBox1->horizontalScrollBar()->value(),
                            form1->ScrollBox1->verticalScrollBar()->value());
        return form1->ScrollBox1->viewport()->mapTo(form1, p - scroll);
    }
    Script::Step tapPicture(QPoint p)
    {
        return [this, p] { tap(window, atPicture(p)); };
    }

    // Clicks the mode button (its handler blocks until the capture is done)
    // while the steps are injected one per pass.
    void capture(ButtonOf button, std::vector<Script::Step> steps)
    {
        Script script(std::move(steps), inputscript::pressThenRelease(window, kBackground));
        (form1->*button)->click();
        EXPECT_TRUE(script.allRun()) << "the capture ended after " << script.stepsRun() << " steps";
    }

    // A capture with one tap on the picture per press.
    void captureAt(ButtonOf button, const std::vector<QPoint> &presses)
    {
        std::vector<Script::Step> steps;
        for (const QPoint &p : presses)
            steps.push_back(tapPicture(p));
        capture(button, steps);
    }

    bool modeButtonsEnabled(bool enabled) const
    {
        for (QToolButton *b : {form1->Button1, form1->Button6, form1->Button7, form1->Button8})
            if (b->isEnabled() != enabled)
                return false;
        return true;
    }

    std::optional<testsupport::WarningBoxRecorder> hints;
    testsupport::ErrorBoxRecorder errors;
    std::unique_ptr<Forms> forms;
    TForm1 *form1 = nullptr;
    QWindow *window = nullptr;
};

// The view as a capture must leave it: the file's pixels, a marker at each
// press, the outline of the corners.
Bitmap markedPicture(Bitmap picture, const std::vector<QPoint> &presses, const Quad &corners)
{
    for (const QPoint &p : presses)
        DrawMarker(picture, p.x(), p.y());
    DrawOutline(picture, corners);
    return picture;
}

TEST_F(CaptureTest, EachModeFillsItsCornersAndMarksThePresses)
{
    struct Case {
        const char *mode;
        ButtonOf button;
        std::vector<QPoint> presses;
        Quad corners;
    };
    const Case cases[] = {
        {"rect", &TForm1::Button7, {{10, 20}, {110, 70}}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}},
        {"rect, reversed", &TForm1::Button7, {{110, 70}, {10, 20}}, {{{110, 70}, {10, 70}, {10, 20}, {110, 20}}}},
        {"parallelogram", &TForm1::Button6, {{10, 10}, {100, 20}, {110, 80}}, {{{10, 10}, {100, 20}, {110, 80}, {20, 70}}}},
        // The third marker stays at the pressed (95, 90).
        {"vertical sides", &TForm1::Button8, {{10, 10}, {100, 30}, {95, 90}},
         {{{10, 10}, {100, 30}, {100, 90}, {10, 70}}}},
        {"free", &TForm1::Button1, {{50, 40}, {150, 45}, {140, 120}, {40, 110}},
         {{{50, 40}, {150, 45}, {140, 120}, {40, 110}}}},
        {"free, coinciding and crossed", &TForm1::Button1, {{30, 30}, {30, 30}, {120, 100}, {130, 20}},
         {{{30, 30}, {30, 30}, {120, 100}, {130, 20}}}},
    };
    const Bitmap source = testsupport::patternBitmap(200, 150);
    useSource(source);
    for (const Case &c : cases) {
        std::vector<Script::Step> steps;
        for (const QPoint &p : c.presses)
            steps.push_back(tapPicture(p));
        capture(c.button, steps);
        EXPECT_TRUE(errors.texts.isEmpty()) << c.mode << ": " << errors.texts.join(" | ").toStdString();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(state().Corners[i], c.corners[i]) << c.mode << ", corner " << i + 1 << " is "
                                                        << state().Corners[i].X << "," << state().Corners[i].Y;
        ASSERT_NE(viewSurface(), nullptr);
        EXPECT_EQ(*viewSurface(), markedPicture(source, c.presses, c.corners)) << c.mode;
        EXPECT_EQ(state().SourceCopy, source) << c.mode << ": the source copy is never drawn on";
        EXPECT_TRUE(modeButtonsEnabled(true)) << c.mode;
        EXPECT_TRUE(form1->Button2->isEnabled()) << c.mode;
    }
}

TEST_F(CaptureTest, EachModeShowsItsHintOnceARun)
{
    const QString rest = QStringLiteral("\r\n\r\nIT HAVE TO BE SELECTED CLOCKWISE !!!\r\n\r\n"
                                        "This message won`t appear next time!");
    struct Case {
        ButtonOf button;
        int presses;
        QString firstLine;
        bool ToolState::*flag;
    };
    const Case cases[] = {
        {&TForm1::Button1, 4,
         QStringLiteral("Select FOUR points on the pic (left-up ,right-up ,right-down & left-down corners)"),
         &ToolState::FreeQuadHintShown},
        {&TForm1::Button6, 3,
         QStringLiteral("Select THREE points on the pic (left-up ,right-up & right-down corners)"),
         &ToolState::ParallelQuadHintShown},
        {&TForm1::Button7, 2, QStringLiteral("Select TWO points on the pic (left-up & right-down corners)"),
         &ToolState::RectHintShown},
        {&TForm1::Button8, 3,
         QStringLiteral("Select THREE points on the pic (left-up ,right-up & down-Ypos corners)"),
         &ToolState::VerticalQuadHintShown},
    };
    useSource(testsupport::patternBitmap(200, 150));
    QStringList expected;
    for (const Case &c : cases) {
        EXPECT_FALSE(state().*c.flag);
        for (int run = 0; run < 2; ++run) {
            std::vector<Script::Step> steps;
            for (int i = 0; i < c.presses; ++i)
                steps.push_back(tapPicture({20 + 30 * i, 25 + 20 * i}));
            capture(c.button, steps);
        }
        expected.append(c.firstLine + rest);
        EXPECT_EQ(hints->texts, expected);
        EXPECT_TRUE(state().*c.flag);
    }
}

TEST_F(CaptureTest, TheHintIsAWarningBoxOwnedByTheMainWindow)
{
    hints.reset(); // the real box
    useSource(testsupport::patternBitmap(200, 150));
    bool checked = false;
    capture(&TForm1::Button7, {[&] {
                                   auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                                   ASSERT_NE(box, nullptr);
                                   EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning!"));
                                   EXPECT_EQ(box->icon(), QMessageBox::Warning);
                                   EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                                   EXPECT_EQ(box->parentWidget(), form1);
                                   EXPECT_TRUE(box->text().startsWith(QStringLiteral("Select TWO points")));
                                   checked = true;
                                   box->button(QMessageBox::Ok)->click();
                               },
                               tapPicture({10, 20}), tapPicture({110, 70})});
    EXPECT_TRUE(checked);
    EXPECT_EQ(state().Corners[2], (CornerPoint{110, 70}));
}

// The hint box blocks the main window only: with a hint up, the About window
// still takes its "Ok", while the main window's "About ..." does nothing.
TEST_F(CaptureTest, AHintBlocksOnlyTheMainWindow)
{
    hints.reset(); // the real box
    useSource(testsupport::patternBitmap(200, 150));
    form1->Button10->click();
    TForm2 *about = forms->Form2.get();
    about->move(900, 150); // aside, off the hint box
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    bool checked = false;
    QMessageBox *box = nullptr;
    capture(&TForm1::Button7,
            {[&] {
                 box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                 ASSERT_NE(box, nullptr);
                 EXPECT_EQ(box->windowModality(), Qt::WindowModal);
                 EXPECT_FALSE(state().RectHintShown) << "the handler waits for the box";
                 const QPoint ok = about->Button1->mapTo(about, about->Button1->rect().center());
                 QTest::mouseClick(about->windowHandle(), Qt::LeftButton, {}, ok);
             },
             [&] {
                 EXPECT_FALSE(about->isVisible()) << "the About window's Ok works while the hint is up";
                 const QPoint onAbout = form1->Button10->mapTo(form1, QPoint(10, 10));
                 QTest::mouseClick(window, Qt::LeftButton, {}, onAbout);
             },
             [&] {
                 EXPECT_FALSE(about->isVisible()) << "the main window's About ... is blocked";
                 ASSERT_EQ(QApplication::activeModalWidget(), box);
                 checked = true;
                 box->button(QMessageBox::Ok)->click();
             },
             tapPicture({10, 20}), tapPicture({110, 70})});
    EXPECT_TRUE(checked);
    EXPECT_TRUE(state().RectHintShown);
    EXPECT_EQ(state().Corners[2], (CornerPoint{110, 70}));
}

TEST_F(CaptureTest, AFailedReloadChangesNothingButTheModeButtons)
{
    struct Case {
        const char *what;
        QString file;
        QString error; // empty: any text naming the file
    };
    const Case cases[] = {
        {"no file chosen", QString(), QStringLiteral("Unknown picture file extension (.)")},
        {"unknown extension", testsupport::writeTempFile("notes.txt", "hello"),
         QStringLiteral("Unknown picture file extension (.txt)")},
        {"file gone", testsupport::tempDir() + QStringLiteral("/gone.bmp"), QString()},
        // Refused at once, not waited on for a writer.
        {"a FIFO", testsupport::makeFifo(QStringLiteral("reload.bmp")), QString()},
    };
    useSource(testsupport::patternBitmap(200, 150));
    capture(&TForm1::Button7, {tapPicture({10, 20}), tapPicture({110, 70})});
    hints->texts.clear();
    state().RectHintShown = false;
    Picture *shown = form1->I1->picture();
    const Quad corners = state().Corners;
    for (const Case &c : cases) {
        errors.texts.clear();
        useSourceFile(c.file);
        capture(&TForm1::Button7, {});
        ASSERT_EQ(errors.texts.size(), 1) << c.what;
        if (c.error.isEmpty())
            EXPECT_TRUE(errors.texts[0].contains(c.file)) << c.what << ": " << errors.texts[0].toStdString();
        else
            EXPECT_EQ(errors.texts[0], c.error) << c.what;
        EXPECT_EQ(form1->I1->picture(), shown) << c.what << ": the view keeps its picture";
        EXPECT_TRUE(hints->texts.isEmpty()) << c.what;
        EXPECT_FALSE(state().RectHintShown) << c.what << ": a hint not shown yet comes next time";
        EXPECT_EQ(state().Corners, corners) << c.what;
        EXPECT_TRUE(modeButtonsEnabled(false)) << c.what;
        EXPECT_TRUE(form1->Button2->isEnabled()) << c.what << ": kept from the earlier capture";
    }
}

// Every kind of picture is drawn into a bitmap by the reload and marked as a
// bitmap is: the view shows the picture as the load drew it into the source
// copy, with the markers and outline, and "Do it !" gives the texture that
// the same pixels saved as a BMP give.
TEST_F(CaptureTest, EveryPictureKindIsMarkedAsABitmap)
{
    struct Mode {
        const char *name;
        ButtonOf button;
        std::vector<QPoint> presses;
    };
    const Mode modes[] = {
        {"free", &TForm1::Button1, {{12, 10}, {80, 14}, {75, 60}, {10, 55}}},
        {"parallelogram", &TForm1::Button6, {{10, 10}, {70, 15}, {80, 60}}},
        {"rect", &TForm1::Button7, {{8, 9}, {70, 50}}},
        {"vertical sides", &TForm1::Button8, {{10, 10}, {70, 20}, {65, 60}}},
    };
    const QString files[] = {
        testsupport::writeTempFile("photo.jpg", jpegBytes(120, 90)),
        testsupport::writeTempFile("small.ico", iconBytes()),
        testsupport::writeTempFile("drawing.wmf", wmfBytes()),
        testsupport::writeTempFile("drawing.emf", emfBytes()),
    };
    for (const QString &file : files) {
        const std::string kind = QFileInfo(file).suffix().toStdString();
        state().SourceCopy = Bitmap(); // what a metafile leaves unpainted is white, as in the view
        loadSource(file);
        ASSERT_TRUE(errors.texts.isEmpty()) << kind << ": " << errors.texts.join(" | ").toStdString();
        const Bitmap loaded = state().SourceCopy;
        ASSERT_FALSE(loaded.isEmpty()) << kind;
        const QString asBmp = testsupport::writeTempFile(QStringLiteral("as-bmp.bmp"), encodeBmp24(loaded));
        for (const Mode &m : modes) {
            captureAt(m.button, m.presses);
            ASSERT_TRUE(errors.texts.isEmpty()) << kind << ", " << m.name << ": " << errors.texts.join(" | ").toStdString();
            ASSERT_NE(viewSurface(), nullptr) << kind << ", " << m.name;
            EXPECT_EQ(*viewSurface(), markedPicture(loaded, m.presses, state().Corners)) << kind << ", " << m.name;
            EXPECT_TRUE(modeButtonsEnabled(true)) << kind << ", " << m.name;
            ASSERT_TRUE(form1->Button2->isEnabled()) << kind << ", " << m.name;
            form1->Button2->click();
            const Bitmap texture = state().ResultBitmap;

            // The same corners on the picture saved as a BMP.
            const Quad corners = state().Corners;
            useSourceFile(asBmp);
            state().SourceCopy = loaded;
            captureAt(m.button, m.presses);
            EXPECT_EQ(state().Corners, corners) << kind << ", " << m.name;
            form1->Button2->click();
            EXPECT_FALSE(texture.isEmpty()) << kind << ", " << m.name;
            EXPECT_EQ(state().ResultBitmap, texture) << kind << ", " << m.name;
            useSourceFile(file);
        }
    }
}

// The failure stays where the view holds no picture at all.
TEST_F(CaptureTest, AViewWithoutAPictureFailsAtTheFirstDrawing)
{
    const Quad before{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    state().Corners = before;
    useSource(testsupport::patternBitmap(200, 150));
    capture(&TForm1::Button1, {[&] { form1->I1->clearPicture(); }, tapPicture({40, 30})});
    EXPECT_EQ(errors.texts, QStringList{QStringLiteral("Can only modify an image if it contains a bitmap.")});
    EXPECT_EQ(state().Corners[0], (CornerPoint{40, 30}));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(state().Corners[i], before[i]);
    EXPECT_TRUE(modeButtonsEnabled(false));
    EXPECT_FALSE(form1->Button2->isEnabled());
}

TEST_F(CaptureTest, ScrolledViewGivesPicturePixels)
{
    const Bitmap source = testsupport::patternBitmap(1000, 800);
    useSource(source);
    form1->I1->setPicture(std::make_unique<BitmapPicture>(source));
    QCoreApplication::processEvents();
    form1->ScrollBox1->horizontalScrollBar()->setValue(100);
    form1->ScrollBox1->verticalScrollBar()->setValue(50);
    const QPoint first = form1->ScrollBox1->viewport()->mapTo(form1, QPoint(30, 40));
    const QPoint second = form1->ScrollBox1->viewport()->mapTo(form1, QPoint(250, 200));
    capture(&TForm1::Button7, {[&] { tap(window, first); }, [&] { tap(window, second); }});
    EXPECT_EQ(state().Corners[0], (CornerPoint{130, 90}));
    EXPECT_EQ(state().Corners[2], (CornerPoint{350, 250}));
    ASSERT_NE(viewSurface(), nullptr);
    EXPECT_EQ(*viewSurface(), markedPicture(source, {{130, 90}, {350, 250}}, state().Corners));
}

TEST_F(CaptureTest, PressesOutsideThePictureGiveCornersOutsideIt)
{
    const Bitmap source = testsupport::patternBitmap(200, 150);
    useSource(source);
    const QPoint inResultView = form1->ScrollBox2->viewport()->mapTo(form1, QPoint(15, 25));
    const QPoint onAbout = form1->Button10->mapTo(form1, QPoint(8, 12));
    capture(&TForm1::Button1, {tapPicture({300, 250}), tapPicture({199, 149}), [&] { tap(window, inResultView); },
                               [&] { tap(window, onAbout); }});
    const Quad expected{{{300, 250}, {199, 149}, {15, 25}, {onAbout.x(), onAbout.y()}}};
    EXPECT_EQ(state().Corners, expected);
    ASSERT_NE(viewSurface(), nullptr);
    EXPECT_EQ(*viewSurface(),
              markedPicture(source, {{300, 250}, {199, 149}, {15, 25}, {onAbout.x(), onAbout.y()}}, expected));
    EXPECT_TRUE(forms->Form2->isVisible()) << "the press on About was a corner, its release ran the handler";
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(CaptureTest, ANewCaptureStartsFromTheFile)
{
    const Bitmap source = testsupport::patternBitmap(200, 150);
    useSource(source);
    capture(&TForm1::Button7, {tapPicture({10, 20}), tapPicture({110, 70})});
    ASSERT_NE(*viewSurface(), source);
    bool clean = false;
    capture(&TForm1::Button6, {[&] { clean = viewSurface() && *viewSurface() == source; }, tapPicture({10, 10}),
                               tapPicture({100, 20}), tapPicture({110, 80})});
    EXPECT_TRUE(clean) << "the earlier markers and outline are gone before the first press";
}

TEST_F(CaptureTest, ExitOrCloseDuringACaptureEndsTheProgramAfterIt)
{
    const QPoint onExit = form1->Button3->mapTo(form1, QPoint(10, 10));
    struct Case {
        const char *what;
        std::function<void()> request;
        bool requestIsACorner;
    };
    const Case cases[] = {
        {"Exit", [&] { tap(window, onExit); }, true},
        {"closing the main window", [&] { form1->close(); }, false},
    };
    useSource(testsupport::patternBitmap(200, 150));
    for (const Case &c : cases) {
        Termination::resetForTests();
        std::vector<Script::Step> steps{c.request};
        bool visibleAfterRequest = false;
        steps.push_back([&] { visibleAfterRequest = form1->isVisible(); });
        if (!c.requestIsACorner)
            steps.push_back(tapPicture({10, 20}));
        steps.push_back(tapPicture({110, 70}));
        bool stepsDoneAtExit = false;
        bool timedOut = false;
        std::unique_ptr<Script> script;
        QTimer start;
        start.setSingleShot(true);
        QObject::connect(&start, &QTimer::timeout, [&] {
            script = std::make_unique<Script>(steps, inputscript::pressThenRelease(window, kBackground));
            form1->Button7->click();
            stepsDoneAtExit = script->allRun();
        });
        start.start(0);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(2);
        });
        guard.start(20000);
        const int code = QApplication::exec();
        EXPECT_FALSE(timedOut) << c.what;
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_TRUE(stepsDoneAtExit) << c.what << ": the capture took all its presses first";
        EXPECT_TRUE(visibleAfterRequest) << c.what;
        EXPECT_TRUE(form1->Button2->isEnabled()) << c.what << ": the capture completed";
        const CornerPoint first = c.requestIsACorner ? CornerPoint{onExit.x(), onExit.y()} : CornerPoint{10, 20};
        EXPECT_EQ(state().Corners[0], first) << c.what;
        EXPECT_EQ(state().Corners[2], (CornerPoint{110, 70})) << c.what;
    }
}

TEST_F(CaptureTest, ALoadDuringAWaitIsDrawnOnFromThen)
{
    const Bitmap first = testsupport::patternBitmap(200, 150);
    Bitmap second(180, 140);
    second.fill(qRgb(30, 60, 90));
    const QString secondPath = testsupport::writeTempFile("second.bmp", encodeBmp24(second));
    useSource(first);
    capture(&TForm1::Button1,
            {tapPicture({20, 20}), [&] { QTimer::singleShot(0, [&] { form1->Button4->click(); }); }, // nested load
             [&] {
                 forms->Form3->hide();
                 state().SourceFileName = secondPath;
                 state().PickerDone = true;
             },
             [] {}, tapPicture({150, 30}), tapPicture({140, 120}), tapPicture({30, 100})});
    const Quad corners{{{20, 20}, {150, 30}, {140, 120}, {30, 100}}};
    EXPECT_EQ(state().Corners, corners);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(" | ").toStdString();
    ASSERT_NE(viewSurface(), nullptr);
    EXPECT_EQ(*viewSurface(), markedPicture(second, {{150, 30}, {140, 120}, {30, 100}}, corners));
    EXPECT_TRUE(modeButtonsEnabled(true));
    EXPECT_TRUE(form1->Button2->isEnabled());
}

// A nested load that leaves the view without a picture: the next marker has
// nothing to draw on, and the capture fails there as on a picture that is not
// a bitmap.
TEST_F(CaptureTest, ALoadDuringAWaitThatLeavesNoPictureEndsTheCapture)
{
    struct Case {
        const char *what;
        bool cancelled; // else the load fails
    };
    const Case cases[] = {{"a cancelled load", true}, {"a load that fails", false}};
    const QString bitmapError = QStringLiteral("Can only modify an image if it contains a bitmap.");
    for (const Case &c : cases) {
        errors.texts.clear();
        useSource(testsupport::patternBitmap(200, 150));
        form1->Button2->setEnabled(false);
        const Quad before{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
        state().Corners = before;
        capture(&TForm1::Button1,
                {tapPicture({20, 20}), [&] { QTimer::singleShot(0, [&] { form1->Button4->click(); }); },
                 [&] {
                     if (c.cancelled) {
                         forms->Form3->Button2->click(); // "Cancel"
                     } else {
                         forms->Form3->hide();
                         state().SourceFileName = testsupport::tempDir() + "/none.bmp";
                         state().PickerDone = true;
                     }
                 },
                 [] {}, tapPicture({150, 30})});
        EXPECT_EQ(form1->I1->picture(), nullptr) << c.what;
        ASSERT_FALSE(errors.texts.isEmpty()) << c.what;
        EXPECT_EQ(errors.texts.constLast(), bitmapError) << c.what;
        EXPECT_EQ(errors.texts.size(), c.cancelled ? 1 : 2) << c.what << ": " << errors.texts.join(" | ").toStdString();
        const Quad expected{{{20, 20}, {150, 30}, before[2], before[3]}};
        EXPECT_EQ(state().Corners, expected) << c.what << ": the press was stored before its marker failed";
        EXPECT_TRUE(modeButtonsEnabled(false)) << c.what << ": greyed until the next successful load";
        EXPECT_FALSE(form1->Button2->isEnabled()) << c.what;
    }
}

TEST_F(CaptureTest, TheViewRepaintsOnlyWhatChanged)
{
    const Bitmap source = testsupport::patternBitmap(1000, 800);
    useSource(source);
    PaintLog paints(form1->I1);
    std::vector<QRect> afterFirstPress;
    capture(&TForm1::Button7, {[] {}, [] {}, // the reload's repaint
                               [&] {
                                   paints.rects.clear();
                                   tap(window, atPicture({50, 40}));
                               },
                               [] {}, [] {}, [&] { afterFirstPress = paints.rects; }, tapPicture({200, 150})});
    ASSERT_FALSE(afterFirstPress.empty()) << "the marker was shown during the next wait";
    for (const QRect &r : afterFirstPress)
        EXPECT_TRUE(QRect(48, 38, 4, 4).contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// Esc during a wait ends the capture cleanly: the corners as before it, the
// view reloaded, the mode buttons enabled, "Do it !" as it was, no error.
TEST_F(CaptureTest, EscEndsACaptureAndPutsTheCornersBack)
{
    const Bitmap source = testsupport::patternBitmap(200, 150);
    useSource(source);
    const Quad start{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    state().Corners = start;
    struct Case {
        const char *what;
        std::vector<Script::Step> before; // presses before Esc
        bool doItBefore;
    };
    const Case cases[] = {
        {"Esc at the first wait", {}, false},
        {"Esc after two presses", {tapPicture({20, 20}), tapPicture({150, 30})}, false},
        {"Esc after a completed capture", {tapPicture({60, 60})}, true},
    };
    for (const Case &c : cases) {
        Quad expected = state().Corners;
        if (c.doItBefore) {
            capture(&TForm1::Button7, {tapPicture({10, 20}), tapPicture({110, 70})});
            expected = state().Corners;
        }
        std::vector<Script::Step> steps = c.before;
        steps.push_back([&] { QTest::keyClick(window, Qt::Key_Escape); });
        capture(&TForm1::Button1, steps);
        EXPECT_TRUE(errors.texts.isEmpty()) << c.what << ": " << errors.texts.join(" | ").toStdString();
        EXPECT_EQ(state().Corners, expected) << c.what;
        ASSERT_NE(viewSurface(), nullptr) << c.what;
        EXPECT_EQ(*viewSurface(), source) << c.what << ": no marker or outline left";
        EXPECT_TRUE(modeButtonsEnabled(true)) << c.what;
        EXPECT_EQ(form1->Button2->isEnabled(), c.doItBefore) << c.what;
    }
    // The next capture runs as usual.
    capture(&TForm1::Button7, {tapPicture({10, 20}), tapPicture({110, 70})});
    EXPECT_EQ(state().Corners[2], (CornerPoint{110, 70}));
}

// After a completed capture a press near a corner or its marker and a drag
// move that corner in the mode's shape; the marks are redrawn where the
// corners now are, and "Do it !" takes the moved corners.
TEST_F(CaptureTest, DraggingACornerMovesItKeepingTheShape)
{
    struct Case {
        const char *mode;
        CaptureMode captureMode;
        ButtonOf button;
        std::vector<QPoint> presses;
        QPoint grab; // a press near a corner, in picture pixels at 1:1
        int corner;
        QPoint to;
    };
    const Case cases[] = {
        {"free", CaptureMode::FreeQuadMode, &TForm1::Button1, {{50, 40}, {150, 45}, {140, 120}, {40, 110}}, {54, 36}, 0,
         {30, 25}},
        {"parallelogram, derived corner", CaptureMode::ParallelQuadMode, &TForm1::Button6,
         {{10, 10}, {100, 20}, {110, 80}}, {22, 72}, 3, {30, 90}},
        {"rect", CaptureMode::RectMode, &TForm1::Button7, {{10, 20}, {110, 70}}, {110, 24}, 1, {130, 10}},
        // The third marker sits at (95, 90), the corner at (100, 90).
        {"vertical sides, by the marker", CaptureMode::VerticalQuadMode, &TForm1::Button8,
         {{10, 10}, {100, 30}, {95, 90}}, {93, 92}, 2, {120, 100}},
    };
    const Bitmap source = testsupport::patternBitmap(200, 150);
    useSource(source);
    for (const Case &c : cases) {
        captureAt(c.button, c.presses);
        const Quad captured = state().Corners;
        const Quad expected = moveCorner(c.captureMode, captured, c.corner, {c.to.x(), c.to.y()});

        QTest::mousePress(window, Qt::LeftButton, {}, atPicture(c.grab));
        QTest::mouseMove(window, atPicture((c.grab + c.to) / 2));
        QTest::mouseMove(window, atPicture(c.to));
        QTest::mouseRelease(window, Qt::LeftButton, {}, atPicture(c.to));
        EXPECT_EQ(state().Corners, expected) << c.mode;
        EXPECT_TRUE(form1->ScrollBox1->hasFocus()) << c.mode;

        std::vector<QPoint> markers = c.presses;
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const int corner = cornerForPress(c.captureMode, int(i));
            if (expected[corner] != captured[corner])
                markers[i] = {expected[corner].X, expected[corner].Y};
        }
        ASSERT_NE(viewSurface(), nullptr);
        EXPECT_EQ(*viewSurface(), markedPicture(source, markers, expected)) << c.mode;

        form1->Button2->click();
        Bitmap texture;
        extractTexture(BitmapPicture(source), expected, {}, texture);
        EXPECT_EQ(state().ResultBitmap, texture) << c.mode;
        EXPECT_TRUE(errors.texts.isEmpty()) << c.mode << ": " << errors.texts.join(" | ").toStdString();
    }
}

// Presses farther than the grab distance from every corner move nothing;
// neither does a drag on a view whose picture is no longer the captured one.
TEST_F(CaptureTest, OnlyPressesNearACornerOfTheShownCaptureMoveIt)
{
    const Bitmap source = testsupport::patternBitmap(200, 150);
    useSource(source);
    capture(&TForm1::Button7, {tapPicture({10, 20}), tapPicture({110, 70})});
    const Quad captured = state().Corners;
    const Bitmap marked = *viewSurface();
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(window, Qt::LeftButton, {}, atPicture(from));
        QTest::mouseMove(window, atPicture(to));
        QTest::mouseRelease(window, Qt::LeftButton, {}, atPicture(to));
    };
    drag({10 + kGrabDistance + 1, 20}, {50, 50});
    drag({60, 45}, {80, 50}); // inside the rectangle
    EXPECT_EQ(state().Corners, captured);
    EXPECT_EQ(*viewSurface(), marked);
    form1->I1->setPicture(std::make_unique<BitmapPicture>(source)); // as a load leaves it
    drag({10, 20}, {50, 50});
    EXPECT_EQ(state().Corners, captured);
}

// The arrow keys move the last placed or moved corner while the source box
// has the focus: one picture pixel, ten with Shift.
TEST_F(CaptureTest, ArrowKeysNudgeTheLastCorner)
{
    const Bitmap source = testsupport::patternBitmap(200, 150);
    useSource(source);
    capture(&TForm1::Button7, {tapPicture({10, 20}), tapPicture({110, 70})});
    form1->ScrollBox1->setFocus();
    QTest::keyClick(form1->ScrollBox1, Qt::Key_Right);
    QTest::keyClick(form1->ScrollBox1, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(state().Corners, (Quad{{{10, 20}, {111, 20}, {111, 80}, {10, 80}}})) << "the last placed corner, 3";
    QTest::mousePress(window, Qt::LeftButton, {}, atPicture({10, 20}));
    QTest::mouseRelease(window, Qt::LeftButton, {}, atPicture({10, 20}));
    QTest::keyClick(form1->ScrollBox1, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(form1->ScrollBox1, Qt::Key_Up);
    EXPECT_EQ(state().Corners, (Quad{{{0, 19}, {111, 19}, {111, 80}, {0, 80}}})) << "the grabbed corner, 1";
    ASSERT_NE(viewSurface(), nullptr);
    EXPECT_EQ(*viewSurface(), markedPicture(source, {{0, 19}, {111, 80}}, state().Corners));
    EXPECT_EQ(form1->ScrollBox1->horizontalScrollBar()->value(), 0) << "the keys moved the corner, not the view";
}

// At every zoom a press takes the picture pixel under the pointer, the
// markers and outline are drawn in picture pixels, and the zoom is kept from
// one capture to the next.
TEST_F(CaptureTest, PressesTakeThePicturePixelUnderThePointerAtEveryZoom)
{
    const Bitmap source = testsupport::patternBitmap(600, 450);
    useSource(source);
    form1->I1->setPicture(std::make_unique<BitmapPicture>(source));
    QWidget *viewport = form1->ScrollBox1->viewport();
    for (const int step : {-3, -1, 2, 0}) {
        form1->zoomSource(step, QPoint(0, 0));
        ASSERT_EQ(form1->I1->zoomStep(), step);
        form1->ScrollBox1->horizontalScrollBar()->setValue(step > 0 ? 300 : 0);
        form1->ScrollBox1->verticalScrollBar()->setValue(step > 0 ? 200 : 0);
        QCoreApplication::processEvents();
        const QPoint screen[] = {{31, 47}, {250, 199}};
        std::vector<QPoint> expected;
        for (const QPoint &p : screen)
            expected.push_back(form1->I1->toPicture(form1->I1->mapFrom(viewport, p)));
        capture(&TForm1::Button7, {[&] { tap(window, viewport->mapTo(form1, screen[0])); },
                                   [&] { tap(window, viewport->mapTo(form1, screen[1])); }});
        EXPECT_EQ(state().Corners[0], (CornerPoint{expected[0].x(), expected[0].y()})) << "step " << step;
        EXPECT_EQ(state().Corners[2], (CornerPoint{expected[1].x(), expected[1].y()})) << "step " << step;
        ASSERT_NE(viewSurface(), nullptr);
        EXPECT_EQ(*viewSurface(), markedPicture(source, expected, state().Corners)) << "step " << step;
        EXPECT_EQ(form1->I1->zoomStep(), step) << "kept through the capture";
        if (step == -1) {
            EXPECT_EQ(expected[1], QPoint(500, 398));
        }
    }
}

// Ctrl + wheel zooms about the pointer (the picture pixel under it stays
// under it); Ctrl + -, 0 step the zoom and set it back, within its bounds.
TEST_F(CaptureTest, ZoomKeepsThePixelUnderThePointer)
{
    const Bitmap source = testsupport::patternBitmap(2000, 1500);
    useSource(source);
    form1->I1->setPicture(std::make_unique<BitmapPicture>(source));
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    QWidget *viewport = form1->ScrollBox1->viewport();
    const QPoint pointer(200, 150);
    QCursor::setPos(viewport->mapToGlobal(pointer));
    const auto under = [&] { return form1->I1->toPicture(form1->I1->mapFrom(viewport, pointer)); };
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(pointer, viewport->mapToGlobal(pointer), {}, QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    const QPoint start = under();
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(form1->I1->zoomStep(), 1);
    EXPECT_LE((under() - start).manhattanLength(), 1);
    wheel(120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(form1->I1->zoomStep(), 1);
    EXPECT_LE((under() - start).manhattanLength(), 1);
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(form1->I1->zoomStep(), -1);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(form1->I1->zoomStep(), kMinZoomStep);
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(form1->I1->zoomStep(), 0);
    const int scrolled = form1->ScrollBox1->verticalScrollBar()->value();
    wheel(-120, Qt::NoModifier); // without Ctrl the wheel scrolls
    EXPECT_EQ(form1->I1->zoomStep(), 0);
    EXPECT_GT(form1->ScrollBox1->verticalScrollBar()->value(), scrolled);
}

// While a capture waits, the pointer over the view is a cross-hair and the
// loupe shows the pixel a press there takes; the loupe takes no input, and
// it is gone when the pointer leaves the view and when the capture ends.
TEST_F(CaptureTest, TheLoupeShowsThePixelAPressTakes)
{
    const Bitmap source = testsupport::patternBitmap(300, 200);
    useSource(source);
    QWidget *viewport = form1->ScrollBox1->viewport();
    QPointer<QWidget> loupe;
    QPoint shownPixel;
    bool crossHair = false;
    bool takesNoInput = false;
    bool hiddenOutside = false;
    const auto findLoupe = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("Loupe"))
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    capture(&TForm1::Button7,
            {[&] { form1->zoomSource(1, QPoint(0, 0)); }, [&] { QTest::mouseMove(window, viewport->mapTo(form1, QPoint(81, 61))); },
             [&] {
                 loupe = findLoupe();
                 crossHair = form1->I1->cursor().shape() == Qt::CrossCursor;
                 if (loupe && loupe->isVisible())
                     shownPixel = static_cast<Loupe *>(loupe.data())->pixel();
                 takesNoInput = loupe && loupe->testAttribute(Qt::WA_TransparentForMouseEvents) &&
                                loupe->windowFlags().testFlag(Qt::WindowTransparentForInput) &&
                                !loupe->geometry().contains(viewport->mapToGlobal(QPoint(81, 61)));
             },
             [&] { QTest::mousePress(window, Qt::LeftButton, {}, viewport->mapTo(form1, QPoint(81, 61))); },
             [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, viewport->mapTo(form1, QPoint(81, 61))); },
             [&] { QTest::mouseMove(window, kBackground); },
             [&] { hiddenOutside = loupe && !loupe->isVisible(); }, tapPicture({100, 90})});
    EXPECT_EQ(shownPixel, QPoint(40, 30)) << "at 2x, viewport (81, 61) is picture pixel (40, 30)";
    EXPECT_EQ(state().Corners[0], (CornerPoint{40, 30})) << "the press took the pixel the loupe showed";
    EXPECT_TRUE(crossHair);
    EXPECT_TRUE(hiddenOutside);
    EXPECT_TRUE(takesNoInput) << "and it is not under the pointer";
    EXPECT_FALSE(findLoupe() && findLoupe()->isVisible()) << "gone with the capture";
    EXPECT_NE(form1->I1->cursor().shape(), Qt::CrossCursor);
}

} // namespace
