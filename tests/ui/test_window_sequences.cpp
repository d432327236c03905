// Longer sequences of the windows driven by mouse input: the zoom thumb
// dragged, loads one after another through the picker, the main window used
// with the About window open.
#include "extract/bmp_writer.h"
#include "marking/image_view.h"
#include "marking/input_script.h"
#include "shell/termination.h"
#include "source/metafile/metafile_fixture.h"
#include "support/bmp_builder.h"
#include "support/test_support.h"
#include "support/window_in_folder.h"
#include "ui/about_window.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/picker_script.h"

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using inputscript::Script;
using inputscript::tap;

// Counts the paint events a widget gets.
class PaintCount : public QObject {
public:
    // The counter watches the widget as an event filter and has to live as long as the counting is
    // wanted; Qt drops the filter when this object is destroyed.
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint event and 0 for others. Returning false passes the
        // event on, so the widget still paints itself.
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// Fixture for tests that go through several windows. The base class supplies the forms, the folder
// for files to load and the window that receives mouse input; this class adds the recorders for
// message boxes and the size of the result view.
class WindowSequenceTest : public testsupport::WindowInFolderFixture {
protected:
    void SetUp() override
    {
        // Has to come first: form1 is copied right after it and would not be ready before.
        WindowInFolderFixture::SetUp();
        f = form1;
    }

    QSize resultViewSize() const { return {f->I2->viewWidth(), f->I2->viewHeight()}; }

    testsupport::ErrorBoxRecorder errors;
    testsupport::WarningBoxRecorder hints;
    TForm1 *f = nullptr; // the main window, form1 under a short name
};

// While the thumb is held, every movement shows its figure at once and
// resizes the view; the release adds nothing.
TEST_F(WindowSequenceTest, DraggingTheZoomThumbZoomsAtEveryMovement)
{
    // Source and corners are put into the state directly, which skips loading and marking; the 100
    // x 50 quad gives the counts 100 and 49 used in the size check below.
    state().SourceCopy = testsupport::patternBitmap(200, 120);
    state().Corners = {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
    f->Button2->setEnabled(true);
    QTest::mouseClick(f->Button2, Qt::LeftButton);
    ASSERT_EQ(state().ResultColumns, 100);
    ASSERT_EQ(state().ResultRows, 49);

    QScrollBar *zoom = f->SB2;
    // The centre of the thumb in the main window's coordinates, since the mouse events go to the
    // window and not to the scroll bar.
    const QPoint grip = zoom->mapTo(f, inputscript::scrollThumb(zoom).center());
    PaintCount labelPaints(f->Label4);
    QTest::mouseMove(window, grip);
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    ASSERT_EQ(zoom->value(), 100) << "pressing the thumb moves nothing";
    int last = 100;
    // Offsets are measured from the grip and not from the previous point, so the last movement
    // jumps from 21 right of it to 30 left, 51 pixels in one go.
    for (int dx : {6, 13, 21, -30}) {
        // Taken anew for each movement, so that a paint belonging to an earlier one cannot satisfy
        // the check.
        const int paintsBefore = labelPaints.count;
        QTest::mouseMove(window, grip + QPoint(dx, 0));
        const int position = zoom->value();
        EXPECT_NE(position, last) << "moved by " << dx;
        last = position;
        EXPECT_EQ(f->Label4->text(), QStringLiteral("%1 %").arg(position)) << "moved by " << dx;
        EXPECT_GT(labelPaints.count, paintsBefore) << "the figure is painted while the thumb is held";
        const double z = position / 100.0;
        // nearbyint rounds halves to even in the default rounding mode, as the view does: at
        // position 150, 49 * 1.5 = 73.5 gives 74.
        EXPECT_EQ(resultViewSize(), QSize(int(std::nearbyint(100 * z)), int(std::nearbyint(49 * z))))
            << "moved by " << dx;
    }
    // Size and position are kept from the last movement while the button is still down, so that
    // any extra zoom caused by the release would show.
    const QSize held = resultViewSize();
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip + QPoint(-30, 0));
    EXPECT_EQ(zoom->value(), last);
    EXPECT_EQ(resultViewSize(), held);
}

// A picture that leaves pixels unpainted, loaded after a bitmap of its size:
// those pixels of the source copy keep what the bitmap put there.
TEST_F(WindowSequenceTest, UnpaintedPixelsKeepTheSourceCopysEarlierContent)
{
    const Bitmap base = testsupport::patternBitmap(16, 16);
    saveBitmapFile(inFolder(QStringLiteral("base16.bmp")), base);

    // An icon whose left half is transparent, its right half opaque blue.
    QImage half(16, 16, QImage::Format_ARGB32);
    // The left half, x 0 to 7, keeps alpha 0 from this fill; the loop sets x 8 to 15 to blue,
    // which qRgb makes opaque.
    half.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            half.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(half.save(&buffer, "PNG"));
    testsupport::IconEntryLayout entry;
    entry.data = png;
    testsupport::writeTempFile(QStringLiteral("half.ico"), testsupport::iconFile({entry}));

    // A 16 x 16 metafile drawing one rectangle with the default black pen and
    // white brush, its right and bottom edges left out.
    metafixture::Bytes wmf;
    // The placeable header without its checksum: 20 bytes with the bounds 0, 0, 16, 16 at 96 units
    // per inch, which makes the picture 16 x 16 pixels.
    wmf.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(16).i16(16).u16(96).u32(0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit little-endian words written so far. It has to be
    // computed before anything else is appended, because the loop runs over the whole buffer.
    for (std::size_t i = 0; i < wmf.size(); i += 2)
        sum ^= std::uint16_t(wmf.data()[i] | (wmf.data()[i + 1] << 8));
    wmf.u16(sum);
    // Sizes in a metafile count 16-bit words: 9 for this header, 7 for the rectangle record and 3
    // for the end record, 19 in all. The 7 further on is the largest record. Adding a record means
    // changing these figures too.
    wmf.u16(1).u16(9).u16(0x0300).u32(9 + 7 + 3).u16(0).u32(7).u16(0);
    wmf.u32(7).u16(0x041B).i16(12).i16(12).i16(4).i16(4); // META_RECTANGLE: bottom, right, top, left
    wmf.u32(3).u16(0);                                    // META_EOF
    testsupport::writeTempFile(QStringLiteral("box.wmf"),
                               QByteArray(reinterpret_cast<const char *>(wmf.data().data()), qsizetype(wmf.size())));

    struct Case {
        const char *file;
        QRect painted;
        QPoint inside;
        QRgb insideColour;
    };
    // `painted` is the area the picture covers. For the metafile, edges 4 and 12 with the right
    // and bottom left out cover 4 to 11, hence 8 x 8; `inside` lies clear of the black outline and
    // shows the white brush.
    const Case cases[] = {
        {"half.ico", QRect(8, 0, 8, 16), QPoint(12, 5), qRgb(0, 0, 255)},
        {"box.wmf", QRect(4, 4, 8, 8), QPoint(8, 8), qRgb(255, 255, 255)},
    };
    for (const Case &c : cases) {
        // The bitmap is loaded again before each picture, so the pixels left over come from it and
        // not from the case before.
        pickerscript::load(*forms, QStringLiteral("base16.bmp"));
        ASSERT_EQ(state().SourceCopy, base) << c.file;
        pickerscript::load(*forms, QString::fromLatin1(c.file));
        EXPECT_TRUE(errors.texts.isEmpty()) << c.file << ": " << errors.texts.join(" | ").toStdString();
        const Bitmap &copy = state().SourceCopy;
        ASSERT_EQ(QSize(copy.width(), copy.height()), QSize(16, 16)) << c.file;
        int kept = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (!c.painted.contains(x, y))
                    kept += copy.pixel(x, y) == base.pixel(x, y);
        // Only pixels outside `painted` are counted, so equality means that all of them survived:
        // 256 - 128 = 128 for the icon and 256 - 64 = 192 for the metafile.
        EXPECT_EQ(kept, 256 - c.painted.width() * c.painted.height()) << c.file;
        EXPECT_EQ(copy.pixel(c.inside.x(), c.inside.y()), c.insideColour) << c.file;
    }
}

// With the About window open, the main window's controls other than "Exit"
// do what they always do, and the About window stays open.
TEST_F(WindowSequenceTest, TheMainWindowWorksWithTheAboutWindowOpen)
{
    saveBitmapFile(inFolder(QStringLiteral("about.bmp")), testsupport::patternBitmap(200, 150));
    TForm2 *about = forms->Form2.get();
    QTest::mouseClick(f->Button10, Qt::LeftButton);
    ASSERT_TRUE(about->isVisible());
    const auto clickAt = [](QWidget *w, QPoint p) { QTest::mouseClick(w, Qt::LeftButton, {}, p); };
    // Turns a point of the picture area into main window coordinates when called, so it follows
    // the scroll box's place at the time of the click.
    const auto atPicture = [this](QPoint p) { return f->ScrollBox1->viewport()->mapTo(f, p); };

    struct Row {
        const char *what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    // The order matters, as rows build on each other: loading enables the capture button, the
    // capture sets the corners and enables "Do it !", and its result enables saving. The slider
    // goes to 101 and back to 100 before the save.
    const Row rows[] = {
        {"About ... again", [&] { QTest::mouseClick(f->Button10, Qt::LeftButton); },
         [&] {
             // Counts the visible About windows among all top-level widgets: a second click must
             // not bring up another one.
             const QWidgetList tops = QApplication::topLevelWidgets();
             return std::count_if(tops.begin(), tops.end(), [](QWidget *w) {
                        return dynamic_cast<TForm2 *>(w) && w->isVisible();
                    }) == 1;
         }},
        {"the zoom slider's right arrow", [&] { clickAt(f->SB2, QPoint(f->SB2->width() - 4, f->SB2->height() / 2)); },
         [&] { return f->SB2->value() == 101 && f->Label4->text() == QStringLiteral("101 %"); }},
        {"the zoom figure", [&] { QTest::mouseClick(f->Label4, Qt::LeftButton); },
         [&] { return f->SB2->value() == 100 && f->Label4->text() == QStringLiteral("100 %"); }},
        {"Load tex ...", [&] { pickerscript::load(*forms, QStringLiteral("about.bmp")); },
         [&] { return f->I1->picture() && f->Button7->isEnabled(); }},
        {"a capture mode",
         [&] {
             // The script is made before the click that starts the capture and lives until the end
             // of this lambda. Its two taps mark opposite corners, and the second, (110, 70), is
             // expected in Corners[2].
             Script script({[&] { tap(window, atPicture({10, 20})); }, [&] { tap(window, atPicture({110, 70})); }},
                           inputscript::pressThenRelease(window, QPoint(260, 318)));
             QTest::mouseClick(f->Button7, Qt::LeftButton);
         },
         [&] { return state().Corners[2] == CornerPoint{110, 70} && f->Button2->isEnabled(); }},
        {"Do it !", [&] { QTest::mouseClick(f->Button2, Qt::LeftButton); },
         [&] { return f->I2->picture() && f->Button5->isEnabled(); }},
        {"Save tex ...",
         [&] {
             bool shown = false;
             // Queued before the click, because the modal dialog holds that click until it closes.
             // If some other widget or none is modal, `buttons` stays null and the check on
             // `shown` fails without a null pointer being used.
             QTimer::singleShot(0, [&] {
                 auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                 auto *buttons = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
                 shown = buttons != nullptr;
                 if (buttons)
                     QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
             });
             QTest::mouseClick(f->Button5, Qt::LeftButton);
             EXPECT_TRUE(shown) << "the save dialog came up";
         },
         [&] { return !QApplication::activeModalWidget(); }},
        {"Help !", [&] { QTest::mouseClick(f->Button9, Qt::LeftButton); }, [&] { return f->isVisible(); }},
    };
    // Each row is checked right after its action, and the About window with it. EXPECT lets the
    // remaining rows run, so a failure names its control through `what`.
    for (const Row &row : rows) {
        row.act();
        EXPECT_TRUE(row.done()) << row.what;
        EXPECT_TRUE(about->isVisible()) << row.what;
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(" | ").toStdString();
}

} // namespace
