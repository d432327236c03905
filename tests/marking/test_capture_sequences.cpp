// Captures inside longer sequences of the main window: loads through the
// picker, scrolling during a wait, a source file that changes on disk, a
// failed capture followed by a load.
#include "extract/bmp_writer.h"
#include "marking/image_view.h"
#include "marking/input_script.h"
#include "marking/marker_drawing.h"
#include "shell/termination.h"
#include "support/jpeg_files.h"
#include "support/test_support.h"
#include "support/window_in_folder.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/picker_script.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

using inputscript::Script;
using inputscript::tap;

// Runs whole captures against the real main window. A mode button's handler returns only when its
// capture is over, so presses cannot follow the click in a test body; they are queued as script
// steps that run while the handler waits. Positions are given in the scroll box's viewport and
// mapped to the form.
class CaptureSequenceTest : public testsupport::WindowInFolderFixture {
protected:
    QPoint atClient(QPoint p) const { return form1->ScrollBox1->viewport()->mapTo(form1, p); }
    // The mapping from viewport to form happens when the step runs, not when the list is built; p
    // is copied, so the step outlives the call.
    Script::Step tapClient(QPoint p)
    {
        return [this, p] { tap(window, atClient(p)); };
    }

    // Clicks a mode button (its handler returns when the capture is done)
    // while the steps are injected one per pass.
    void capture(QToolButton *button, std::vector<Script::Step> steps)
    {
        // Has to exist before the click, because mouseClick blocks until the capture ends. The
        // second argument is the fallback that presses the background, so that a step going wrong
        // does not leave the wait hanging.
        Script script(std::move(steps), inputscript::pressThenRelease(window, QPoint(260, 318)));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(script.allRun()) << "the capture ended after " << script.stepsRun() << " steps";
    }

    // Asks whether all four buttons are in the given state. With a mixture both
    // modeButtonsEnabled(true) and modeButtonsEnabled(false) return false, so one is not the
    // negation of the other.
    bool modeButtonsEnabled(bool enabled) const
    {
        for (QToolButton *b : {form1->Button1, form1->Button6, form1->Button7, form1->Button8})
            if (b->isEnabled() != enabled)
                return false;
        return true;
    }

    testsupport::ErrorBoxRecorder errors;
    testsupport::WarningBoxRecorder hints;
};

// The view is scrolled by dragging its thumb before the first press, and
// paged by a press in its track right after the second, in the same pass:
// each corner gets the scroll positions the view had at its press.
TEST_F(CaptureSequenceTest, ScrollingDuringAWaitAddsThePositionsAtThePress)
{
    saveBitmapFile(inFolder(QStringLiteral("large.bmp")), testsupport::patternBitmap(1000, 800));
    pickerscript::load(*forms, QStringLiteral("large.bmp"));
    ASSERT_TRUE(modeButtonsEnabled(true));
    QScrollBar *bar = form1->ScrollBox1->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const auto onBar = [&](QPoint p) { return bar->mapTo(form1, p); };
    const QPoint thumb = inputscript::scrollThumb(bar).center();
    // Stay at -1 if their step never runs, which makes the ASSERT_GT below fail before any corner
    // is compared with a meaningless offset.
    int dragged = -1;
    int paged = -1;
    capture(form1->Button7,
            {[&] {
                 QTest::mouseMove(window, onBar(thumb));
                 QTest::mousePress(window, Qt::LeftButton, {}, onBar(thumb));
             },
             [&] { QTest::mouseMove(window, onBar(thumb + QPoint(0, 40))); },
             [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, onBar(thumb + QPoint(0, 40))); },
             [&] {
                 dragged = bar->value();
                 tap(window, atClient({30, 40}));
             },
             [&] {
                 tap(window, atClient({100, 120}));
                 // The drag has moved the thumb, so its rectangle is fetched anew; the point lies
                 // 20 pixels below its lower edge and halfway across the bar, inside the track.
                 const QPoint track = inputscript::scrollThumb(bar).bottomLeft() + QPoint(bar->width() / 2, 20);
                 tap(window, onBar(track));
                 paged = bar->value();
             }});
    ASSERT_GT(dragged, 0) << "the thumb moved the view";
    EXPECT_GT(paged, dragged) << "the press in the track paged the view";
    EXPECT_EQ(state().Corners[0], (CornerPoint{30, 40 + dragged}));
    // With dragged at 200, say, the press at (100, 120) has to give (100, 320). The paging that
    // follows in the same step must not leak in, so paged is not the offset here.
    EXPECT_EQ(state().Corners[2], (CornerPoint{100, 120 + dragged}));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(" | ").toStdString();
}

// The view is reloaded from the file at each capture, while "Do it !" reads
// the copy made by the load.
TEST_F(CaptureSequenceTest, AFileChangedSinceTheLoadIsMarkedButNotExtracted)
{
    const QString path = inFolder(QStringLiteral("changing.bmp"));
    const Bitmap loaded = testsupport::patternBitmap(200, 150);
    saveBitmapFile(path, loaded);
    pickerscript::load(*forms, QStringLiteral("changing.bmp"));
    ASSERT_EQ(state().SourceCopy, loaded);

    Bitmap changed = loaded;
    // The XOR inverts red, green and blue and leaves the top byte alone, so no pixel of the new
    // file equals its counterpart in the loaded one.
    for (int y = 0; y < changed.height(); ++y)
        for (int x = 0; x < changed.width(); ++x)
            changed.setPixel(x, y, loaded.pixel(x, y) ^ 0x00ffffff);
    saveBitmapFile(path, changed);
    capture(form1->Button7, {tapClient({10, 20}), tapClient({110, 70})});
    // Only (10, 20) and (110, 70) are pressed; they become corners 0 and 2, and corners 1 and 3
    // complete the upright rectangle from their coordinates.
    const Quad corners{{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
    ASSERT_EQ(state().Corners, corners);
    Bitmap marked = changed;
    DrawMarker(marked, 10, 20);
    DrawMarker(marked, 110, 70);
    DrawOutline(marked, corners);
    ASSERT_NE(form1->I1->picture(), nullptr);
    ASSERT_NE(form1->I1->picture()->surface(), nullptr);
    EXPECT_EQ(*form1->I1->picture()->surface(), marked) << "the corners are drawn on the new content";

    QTest::mouseClick(form1->Button2, Qt::LeftButton);
    const Bitmap &texture = state().ResultBitmap;
    ASSERT_EQ(texture.width(), 100);
    ASSERT_EQ(texture.height(), 50);
    int mismatches = 0;
    // The far edges are exclusive: columns 10 to 109 and rows 20 to 69 give 100 x 50. Since every
    // pixel was inverted on disk, one taken from the new file would count as a mismatch.
    for (int r = 0; r < texture.height(); ++r)
        for (int c = 0; c < texture.width(); ++c)
            mismatches += texture.pixel(c, r) != loaded.pixel(10 + c, 20 + r);
    EXPECT_EQ(mismatches, 0) << "the texture comes from the content as loaded";
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(" | ").toStdString();
}

TEST_F(CaptureSequenceTest, AFailedCaptureGreysTheModesUntilTheNextLoad)
{
    const QByteArray jpeg = testsupport::compressJpeg(64, 48, 3, JCS_RGB, 90, {}, [](int, JSAMPLE *samples) {
        for (int i = 0; i < 64 * 3; ++i)
            samples[i] = JSAMPLE(i);
    });
    testsupport::writeTempFile(QStringLiteral("photo.jpg"), jpeg);
    saveBitmapFile(inFolder(QStringLiteral("gone.bmp")), testsupport::patternBitmap(80, 60));
    saveBitmapFile(inFolder(QStringLiteral("good.bmp")), testsupport::patternBitmap(200, 150));
    // An empty error means that the text of the box is not compared, only that exactly one box
    // came up.
    struct Case {
        const char *what;
        QString file;
        std::function<void()> afterLoad;
        QString error;
    };
    const Case cases[] = {
        // A JPEG is marked as a bitmap is: its reload fails only when its file does.
        {"a JPEG source spoilt since its load", QStringLiteral("photo.jpg"),
         [&] { testsupport::writeTempFile(QStringLiteral("photo.jpg"), "not a JPEG any more"); }, QString()},
        {"a source deleted since its load", QStringLiteral("gone.bmp"),
         [&] { ASSERT_TRUE(QFile::remove(inFolder(QStringLiteral("gone.bmp")))); }, QString()},
    };
    for (const Case &c : cases) {
        errors.texts.clear();
        pickerscript::load(*forms, c.file);
        ASSERT_TRUE(modeButtonsEnabled(true)) << c.what;
        c.afterLoad();
        capture(form1->Button7, {});
        ASSERT_EQ(errors.texts.size(), 1) << c.what;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(errors.texts[0], c.error) << c.what;
        }
        EXPECT_TRUE(modeButtonsEnabled(false)) << c.what;

        pickerscript::load(*forms, QStringLiteral("good.bmp"));
        EXPECT_TRUE(modeButtonsEnabled(true)) << c.what << ": the load enables them again";
        capture(form1->Button7, {tapClient({10, 20}), tapClient({110, 70})});
        EXPECT_EQ(state().Corners[2], (CornerPoint{110, 70})) << c.what;
        EXPECT_TRUE(form1->Button2->isEnabled()) << c.what;
        // Still the one error of the failed capture: neither the load nor the second capture has
        // added another.
        EXPECT_EQ(errors.texts.size(), 1) << c.what;
    }
}

} // namespace
