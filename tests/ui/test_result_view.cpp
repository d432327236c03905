// "Do it !", the zoom of the result view and "Save tex ..." driven through the main window.
#include "marking/image_view.h"
#include "shell/handler.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Fixture for the tests of the result view. Each test gets a new Forms and a 200 x 120 source
// bitmap; the tests set State.Corners, click the form's real buttons and then read the widgets,
// the shared State or the written file. The two recorders collect message texts, so a test can
// check which boxes came up and how many.
class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Termination::resetForTests();
        forms = std::make_unique<Forms>();
        // Borrowed from `forms`, which owns the window. Whoever replaces `forms` has to set `f`
        // again, or it points to a destroyed form.
        f = forms->Form1.get();
        forms->State.SourceCopy = testsupport::patternBitmap(200, 120);
    }

    // Runs one extraction through the button. Corners go round the quad: top left, top right,
    // bottom right, bottom left. Outcomes are read from State, the view and `errors` afterwards,
    // since nothing is returned.
    void extract(Quad corners)
    {
        forms->State.Corners = corners;
        // No corner was captured by mouse here, and a disabled button would ignore the click.
        f->Button2->setEnabled(true);
        QTest::mouseClick(f->Button2, Qt::LeftButton);
    }
    // The quad most tests share: 100 wide and 50 high. It yields 100 columns but 49 rows, so the
    // natural view is 100 x 50 while a zoom to 100 % gives 100 x 49.
    void extractRectangle() { extract({{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}); }

    QSize viewSize() const { return {f->I2->viewWidth(), f->I2->viewHeight()}; }

    // Confirms the save dialog with `path` (or cancels it) once it opens.
    void answerSaveDialog(const QString &path)
    {
        // Call this before clicking the save button: the click does not return until the dialog
        // closes, so the answer has to be queued already and runs in the dialog's own event loop.
        // `path` is captured by copy because it is used after this function has returned. SD1 is
        // read only when the timer fires, as it is null until a save first needs it.
        QTimer::singleShot(0, f, [this, path] {
            if (path.isEmpty()) {
                f->SD1->reject();
                return;
            }
            f->SD1->selectFile(path);
            // accept() is protected in QFileDialog, so it is reached by name through the
            // meta-object.
            QMetaObject::invokeMethod(f->SD1, "accept");
        });
    }

    std::unique_ptr<Forms> forms;
    TForm1 *f = nullptr;
    testsupport::ErrorBoxRecorder errors;
    testsupport::WarningBoxRecorder warnings;
};

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing the
// result with "BM" or with known content therefore also fails when the file is missing.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(ResultViewTest, DoItShowsTheTextureAtItsNaturalSize)
{
    // Set before the extraction to show that the two are independent: the label keeps 200 % while
    // the new texture appears unscaled.
    f->SB2->setValue(200);
    extractRectangle();
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    EXPECT_EQ(forms->State.ResultColumns, 100);
    EXPECT_EQ(forms->State.ResultRows, 49);
    EXPECT_EQ(viewSize(), QSize(100, 50)) << "natural size whatever the slider shows";
    EXPECT_EQ(f->Label4->text(), "200 %");
    EXPECT_TRUE(f->Button5->isEnabled());
    const Bitmap *shown = f->I2->picture()->surface();
    ASSERT_NE(shown, nullptr);
    // The first corner of the quad is (10, 20), so that source pixel has to land at (0, 0) of the
    // texture.
    EXPECT_EQ(shown->pixel(0, 0), forms->State.SourceCopy.pixel(10, 20));
    // Changing the result bitmap after it was shown tells a copy from a shared surface: with
    // shared pixels the view would now return the new colour.
    forms->State.ResultBitmap.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_NE(shown->pixel(0, 0), qRgb(1, 2, 3)) << "the view holds an independent copy";
}

TEST_F(ResultViewTest, AFailedExtractionLeavesSaveDisabledAndTheViewEmpty)
{
    // A successful extraction comes first so that there is an enabled button, a picture and counts
    // for the failure to clear or to leave alone.
    extractRectangle();
    ASSERT_TRUE(f->Button5->isEnabled());
    // All four corners lie on y = 20. The failure removes the picture and disables saving, yet the
    // view's size and the counts 100 and 49 stay from the run before.
    extract({{{10, 20}, {110, 20}, {110, 20}, {10, 20}}}); // zero height
    EXPECT_EQ(errors.texts, QStringList{"Invalid floating point operation."});
    EXPECT_FALSE(f->Button5->isEnabled());
    EXPECT_EQ(f->I2->picture(), nullptr);
    EXPECT_EQ(viewSize(), QSize(100, 50)) << "at its previous size";
    EXPECT_EQ(forms->State.ResultColumns, 100) << "counts unchanged";
    EXPECT_EQ(forms->State.ResultRows, 49);
    // The window stays usable: the next extraction works.
    extractRectangle();
    EXPECT_TRUE(f->Button5->isEnabled());
}

TEST_F(ResultViewTest, ZoomScalesTheCountsWithHalvesToEven)
{
    f->SB2->setValue(150);
    EXPECT_EQ(f->Label4->text(), "150 %");
    EXPECT_EQ(viewSize(), QSize(0, 0)) << "before any extraction";
    // Back to 100 before extracting, so that the first step below, 200, is a real change of the
    // slider; setting a scroll bar to the value it already has signals nothing.
    f->SB2->setValue(100);
    extractRectangle();
    // Sizes come from the counts 100 x 49, not from the 100 x 50 bitmap. The halves show the
    // rounding: 49 * 0.5 = 24.5 gives 24 and 49 * 1.5 = 73.5 gives 74, both to the even neighbour.
    // Position 100 comes after 150 so that it too is a change, and gives 49 rows rather than the
    // natural 50.
    const struct { int position; QSize view; } steps[] = {
        {200, {200, 98}}, {25, {25, 12}}, {50, {50, 24}}, {150, {150, 74}}, {100, {100, 49}}, {500, {500, 245}},
    };
    for (const auto &s : steps) {
        f->SB2->setValue(s.position);
        EXPECT_EQ(viewSize(), s.view) << s.position;
        EXPECT_EQ(f->Label4->text(), QStringLiteral("%1 %").arg(s.position));
        EXPECT_TRUE(f->I2->stretch());
    }
}

TEST_F(ResultViewTest, LabelClickGoesBackToHundred)
{
    extractRectangle();
    // The slider is already at 100, so the click causes no zoom: the height stays at the natural
    // 50 and stretching stays off. A zoom to 100 would have made it 49.
    QTest::mouseClick(f->Label4, Qt::LeftButton);
    EXPECT_EQ(viewSize(), QSize(100, 50)) << "already at 100: nothing happens";
    EXPECT_FALSE(f->I2->stretch());
    f->SB2->setValue(300);
    extractRectangle(); // natural size while the label still reads 300 %
    EXPECT_EQ(viewSize(), QSize(100, 50));
    EXPECT_EQ(f->Label4->text(), "300 %");
    // One step away from 300 is enough to leave the natural size, since the zoom works from the
    // slider's position and not from the size on screen.
    f->SB2->setValue(301);
    EXPECT_EQ(viewSize(), QSize(301, 147)); // 49 * 3.01 = 147.49
    QTest::mouseClick(f->Label4, Qt::LeftButton);
    EXPECT_EQ(f->SB2->value(), 100);
    EXPECT_EQ(f->Label4->text(), "100 %");
    EXPECT_EQ(viewSize(), QSize(100, 49));
}

TEST_F(ResultViewTest, OnePixelHighTextureVanishesOnZoom)
{
    // Rows are one less than the height, so a height of 1 gives 0 rows. The extraction still
    // succeeds, but each zoomed height is 0 times the factor: 101 % gives 101 x 0.
    extract({{{10, 20}, {110, 20}, {110, 21}, {10, 21}}});
    EXPECT_EQ(forms->State.ResultRows, 0);
    f->SB2->setValue(101);
    EXPECT_EQ(viewSize(), QSize(101, 0));
}

TEST_F(ResultViewTest, SaveWarnsWhenZoomedThenWritesTheNaturalSize)
{
    extractRectangle();
    // Any position other than 100 would do to bring up the warning; 50 would also show up as a 50
    // x 24 file if the zoomed size were written.
    f->SB2->setValue(50);
    const QString path = QDir(testsupport::tempDir()).filePath("texture.bmp");
    answerSaveDialog(path);
    QTest::mouseClick(f->Button5, Qt::LeftButton);
    ASSERT_EQ(warnings.texts.size(), 1);
    EXPECT_EQ(warnings.texts[0], "Sorry, but in this version you\r\ncannot save magnified images.\r\n\r\n"
                                 "So, the orginal texture size will be returned.");
    // The save itself moves the slider back to 100, which is why the second save below brings no
    // further warning.
    EXPECT_EQ(f->SB2->value(), 100);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    const QByteArray bytes = fileBytes(path);
    // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP. Checked with
    // ASSERT because the reads at offsets 18 and 22 below would otherwise run past the end of a
    // short file.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 18), 100);
    // The height field holds the bitmap's 50 rows, although ResultRows is 49 and the view at 100 %
    // is 49 high.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 22), 50);

    // No warning at 100; the second save remembers the name; same bytes again.
    QFile::remove(path);
    QString remembered;
    // Reads the name the dialog offers before confirming it unchanged. `remembered` can be
    // captured by reference because the click below blocks until the dialog is done.
    QTimer::singleShot(0, f, [this, &remembered] {
        remembered = f->SD1->selectedFiles().value(0);
        QMetaObject::invokeMethod(f->SD1, "accept");
    });
    QTest::mouseClick(f->Button5, Qt::LeftButton);
    EXPECT_EQ(remembered, path);
    EXPECT_EQ(warnings.texts.size(), 1);
    EXPECT_EQ(fileBytes(path), bytes);
}

TEST_F(ResultViewTest, SaveDialogSettings)
{
    // This has to stay the first check: the saveDialog() calls that follow create the dialog and
    // set SD1.
    EXPECT_EQ(f->SD1, nullptr) << "made when a save first needs it";
    EXPECT_EQ(f->saveDialog()->windowTitle(), "Save texture to ...");
    EXPECT_EQ(f->saveDialog()->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(f->saveDialog()->defaultSuffix(), "bmp");
    EXPECT_TRUE(f->saveDialog()->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(f->saveDialog()->windowModality(), Qt::ApplicationModal);
    // "fileTypeCombo" is the object name inside Qt's own widget-based file dialog, so this lookup,
    // like the others by name in these tests, finds nothing if a native dialog is used.
    auto *types = f->saveDialog()->findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), "Windows Bitmap (*.bmp)");
    EXPECT_EQ(types->itemText(1), " All files (*.*)") << "with its leading blank";
    // The filter string carries a second bracket with the real patterns, *.bmp and *.rle; the
    // combo box shows the text without that last bracket.
    EXPECT_EQ(f->saveDialog()->nameFilters().value(0), "Windows Bitmap (*.bmp) (*.bmp *.rle)");
    EXPECT_EQ(f->saveDialog(), f->SD1) << "and kept";
}

TEST_F(ResultViewTest, CancelWritesNothingAndKeepsZoomAtHundred)
{
    extractRectangle();
    f->SB2->setValue(250);
    const QString path = QDir(testsupport::tempDir()).filePath("cancelled.bmp");
    answerSaveDialog(QString());
    QTest::mouseClick(f->Button5, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(path));
    // The return to 100 happens before the dialog is answered, so cancelling does not bring 250
    // back.
    EXPECT_EQ(f->SB2->value(), 100);
}

// What the save dialog shows on opening, read from its widgets.
struct DialogShows {
    QString folder;
    QString name;
    int entry;
    bool operator==(const DialogShows &) const = default;
};

// Lets GoogleTest print readable values on a failed comparison. It sits in the same namespace as
// the struct, where argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const DialogShows &d)
{
    return out << d.folder.toStdString() << " | " << d.name.toStdString() << " | entry " << d.entry;
}

// The dialog's memory: it opens with the folder, name and entry of the last
// confirmation, whatever was typed, picked or browsed in a cancelled one.
TEST_F(ResultViewTest, SaveDialogRemembersOnlyWhatWasConfirmed)
{
    extractRectangle();
    const QString d1 = QDir(testsupport::tempDir()).filePath("memory-d1");
    const QString d2 = QDir(testsupport::tempDir()).filePath("memory-d2");
    QDir().mkpath(d1);
    QDir().mkpath(d2);
    // These pointers serve every opening below, because the form keeps one dialog and reuses it.
    auto *name = f->saveDialog()->findChild<QLineEdit *>("fileNameEdit");
    auto *types = f->saveDialog()->findChild<QComboBox *>("fileTypeCombo");
    auto *buttons = f->saveDialog()->findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_TRUE(name && types && buttons);
    // Taken before the first opening, as the later ones change the dialog's folder.
    const QString startFolder = f->saveDialog()->directory().absolutePath();

    // One opening of "Save tex ...": records what the dialog shows, then runs
    // the user's actions on its widgets.
    DialogShows shown;
    auto open = [&](const std::function<void()> &actions) {
        // `actions` is copied into the timer's lambda, while the locals are captured by reference;
        // they outlive it because the click below returns only after the dialog has closed.
        QTimer::singleShot(0, f, [&, actions] {
            // Recorded before any action touches the widgets, so `shown` is what the dialog itself
            // restored. Each check on `shown` after open() is thus about the state left by the
            // openings before it.
            shown = {f->SD1->directory().absolutePath(), name->text(), types->currentIndex()};
            f->SD1->activateWindow(); // typing goes to the name field, as for a user
            EXPECT_TRUE(QTest::qWaitForWindowActive(f->SD1));
            name->setFocus();
            actions();
            // Without this way out, actions that fail to close the dialog would leave its event
            // loop running and the test would hang. It also catches an ASSERT inside the actions,
            // which leaves only the lambda it stands in.
            if (f->SD1->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                f->SD1->reject();
            }
        });
        QTest::mouseClick(f->Button5, Qt::LeftButton);
    };
    auto type = [&](const QString &text) {
        name->setFocus(); // as a click into the field
        name->clear();
        QTest::keyClicks(name, text);
        // Return confirms a file name and closes the dialog, but on a folder's path it only moves
        // the dialog into that folder. The tests use both effects.
        QTest::keyClick(name, Qt::Key_Return);
    };
    auto pickAllFiles = [&] {
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        ASSERT_EQ(types->currentIndex(), 1);
    };
    auto cancel = [&] { buttons->button(QDialogButtonBox::Cancel)->click(); };
    // Changes folder and name and then cancels, so that an opening which remembered either of them
    // would show it the next time.
    auto browseAndCancel = [&](const QString &typed) {
        type(d2); // a folder: the dialog goes there
        ASSERT_EQ(f->SD1->directory().absolutePath().toStdString(), d2.toStdString());
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier); // over the folder's path
        QTest::keyClicks(name, typed);
        EXPECT_EQ(name->text(), typed);
        cancel();
    };

    open([&] { type(d1 + "/first.bmp"); });
    EXPECT_EQ(shown, (DialogShows{startFolder, QString(), 0})) << "the first use";
    ASSERT_EQ(fileBytes(d1 + "/first.bmp").left(2), "BM");

    // Replaces the saved bitmap with known text. A cancel that wrote to the earlier name would
    // turn it back into a file starting with "BM".
    testsupport::writeTempFile("memory-d1/first.bmp", "kept");
    open([&] {
        pickAllFiles();
        browseAndCancel("typed.jpg");
    });
    EXPECT_EQ(shown, (DialogShows{d1, "first.bmp", 0}));
    EXPECT_FALSE(QFile::exists(d2 + "/typed.jpg"));
    EXPECT_EQ(fileBytes(d1 + "/first.bmp"), "kept") << "a cancel after an earlier save writes nothing";

    // No name is typed: Return alone confirms what the dialog offers, so the file changes from
    // "kept" to a bitmap only if the full remembered path is used.
    open([&] { QTest::keyClick(name, Qt::Key_Return); });
    EXPECT_EQ(shown, (DialogShows{d1, "first.bmp", 0})) << "the cancelled opening is forgotten";
    EXPECT_EQ(fileBytes(d1 + "/first.bmp").left(2), "BM") << "Enter writes the remembered name";

    // The entry is remembered as confirmed too, and a cancel under the other
    // entry does not change it.
    open([&] {
        pickAllFiles();
        type(d1 + "/second.jpg");
    });
    EXPECT_EQ(fileBytes(d1 + "/second.jpg").left(2), "BM");
    open([&] {
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Up);
        ASSERT_EQ(types->currentIndex(), 0);
        browseAndCancel("other.bmp");
    });
    EXPECT_EQ(shown, (DialogShows{d1, "second.jpg", 1}));
    // One more opening just to look: the cancel before it switched to entry 0, went to d2 and
    // typed another name, and none of these may show here.
    open([&] { cancel(); });
    EXPECT_EQ(shown, (DialogShows{d1, "second.jpg", 1}));
    EXPECT_FALSE(QFile::exists(d2 + "/other.bmp"));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
}

TEST_F(ResultViewTest, SaveRefusesAnEmptyViewBeforeTheDialog)
{
    extractRectangle();
    const QString path = testsupport::writeTempFile("keep.bmp", "old content");
    forms->State.SourceCopy = Bitmap(); // as after a new load, the view is emptied
    // Only the view is emptied. The save button stays enabled from the extraction, so the click
    // reaches the save code and its refusal.
    f->I2->clearPicture();
    bool dialogOpened = false;
    // Notes whether a dialog came up and closes it if so, since an open one would block the click
    // below. SD1 is tested for null because a refused save may never have made it.
    QTimer::singleShot(0, f, [&] {
        dialogOpened = f->SD1 && f->SD1->isVisible();
        if (f->SD1)
            f->SD1->reject();
    });
    QTest::mouseClick(f->Button5, Qt::LeftButton);
    // With no dialog there was no nested event loop, so the timer may still be waiting. It has to
    // run here, before dialogOpened is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogOpened);
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].startsWith("There is no texture to save")) << errors.texts[0].toStdString();
    EXPECT_EQ(fileBytes(path), "old content");

    // All corners lie on x = 10. Unlike zero height this extraction reports no error and leaves
    // the button enabled; the second error text comes from the save that follows.
    extract({{{10, 20}, {10, 20}, {10, 70}, {10, 70}}}); // 0 pixels wide
    EXPECT_TRUE(f->Button5->isEnabled());
    QTest::mouseClick(f->Button5, Qt::LeftButton);
    EXPECT_EQ(errors.texts.size(), 2);
}

// A failed save shows the error box with the full name the dialog gave and
// leaves the old file as it was.
TEST_F(ResultViewTest, FailedSaveNamesTheChosenFile)
{
    extractRectangle();
    const QString path = testsupport::writeTempFile("read-only.bmp", "old content");
    // Read-only to its owner: refused even to root.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    answerSaveDialog(path);
    QTest::mouseClick(f->Button5, Qt::LeftButton);
    EXPECT_EQ(errors.texts, QStringList{"Cannot create file " + path + "."});
    EXPECT_EQ(fileBytes(path), "old content");
}

// Picking an entry never writes a wildcard into the typed name: " All files
// (*.*)" has no extension of its own, so the name keeps its own; the bitmap
// entry gives ".bmp". The entries are switched by keyboard, as Tab and Down
// reach them.
TEST_F(ResultViewTest, SwitchingEntriesKeepsWildcardsOutOfTheName)
{
    struct Case {
        const char *typed;
        int openingEntry;          // 0-based
        std::vector<int> switches; // entries picked in turn
        const char *onDisk;
    };
    // Going to the bitmap entry turns an extension into .bmp, going to the other one leaves the
    // name alone. So x.jpg through 1, 0, 1 becomes x.bmp at the 0 and stays so, whereas "my
    // tex.png" only ever goes to 1 and keeps .png.
    const Case cases[] = {
        {"x.bmp", 0, {1}, "x.bmp"},
        {"x.png", 1, {0}, "x.bmp"},
        {"x.jpg", 0, {1, 0, 1}, "x.bmp"},
        {"x.jpg", 1, {}, "x.jpg"},
        {"my tex.png", 0, {1}, "my tex.png"},
        {"noext", 0, {1}, "noext.bmp"},
        {"noext", 1, {0, 1}, "noext.bmp"},
    };
    const QString folder = QDir(testsupport::tempDir()).filePath("entries");
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " from entry " + std::to_string(c.openingEntry + 1));
        // A new set of forms for each case, because the dialog's memory of folder, name and entry
        // would otherwise carry over. The source bitmap from SetUp is lost with the old forms and
        // is set again.
        forms = std::make_unique<Forms>();
        f = forms->Form1.get();
        forms->State.SourceCopy = testsupport::patternBitmap(200, 120);
        extractRectangle();
        // A folder per case, entries0, entries1 and so on, so that the listing at the end holds
        // nothing from other cases.
        const QString dir = folder + QString::number(run++);
        ASSERT_TRUE(QDir().mkpath(dir));
        auto *name = f->saveDialog()->findChild<QLineEdit *>("fileNameEdit");
        auto *types = f->saveDialog()->findChild<QComboBox *>("fileTypeCombo");
        ASSERT_TRUE(name && types);
        // Steps one entry per key press until the wanted one is current; an entry that is already
        // current gets no key press.
        auto pick = [&](int entry) {
            types->setFocus();
            while (types->currentIndex() < entry)
                QTest::keyClick(types, Qt::Key_Down);
            while (types->currentIndex() > entry)
                QTest::keyClick(types, Qt::Key_Up);
        };
        auto save = [&](const std::function<void()> &actions) {
            QTimer::singleShot(0, f, [&, actions] {
                f->SD1->activateWindow();
                actions();
                if (f->SD1->isVisible()) {
                    ADD_FAILURE() << "the dialog is still open";
                    f->SD1->reject();
                }
            });
            QTest::mouseClick(f->Button5, Qt::LeftButton);
        };
        // The dialog opens under the entry last confirmed, so a start at entry 1 needs a save made
        // under it. That save leaves first.bmp behind, which is taken out of the listing later.
        if (c.openingEntry == 1) // confirmed once under the entry, so that it opens with it
            save([&] {
                pick(1);
                name->setFocus();
                name->setText(dir + "/first.bmp");
                QTest::keyClick(name, Qt::Key_Return);
            });
        save([&] {
            EXPECT_EQ(types->currentIndex(), c.openingEntry);
            name->setFocus();
            // Return on the folder's path moves the dialog there without closing it. The bare name
            // typed next is then resolved in that folder, and the entries are switched while it
            // stands unconfirmed.
            name->setText(dir); // into the folder, then the name typed there
            QTest::keyClick(name, Qt::Key_Return);
            ASSERT_EQ(f->SD1->directory().absolutePath(), dir);
            name->clear();
            QTest::keyClicks(name, c.typed);
            for (int entry : c.switches)
                pick(entry);
            EXPECT_FALSE(name->text().contains('*')) << name->text().toStdString();
            name->setFocus();
            QTest::keyClick(name, Qt::Key_Return);
        });
        QStringList written = QDir(dir).entryList(QDir::Files);
        written.removeAll("first.bmp");
        // Comparing the whole list also catches a second file written under another extension.
        EXPECT_EQ(written, QStringList{c.onDisk});
        EXPECT_EQ(fileBytes(dir + "/" + c.onDisk).left(2), "BM");
        EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    }
}

// A name that still holds a wildcard when confirmed is refused in the
// dialog: it stays open and nothing is written; the dialog does not offer the
// name again.
TEST_F(ResultViewTest, ANameWithAWildcardIsRefused)
{
    extractRectangle();
    const QString dir = QDir(testsupport::tempDir()).filePath("wildcards");
    ASSERT_TRUE(QDir().mkpath(dir));
    auto *name = f->saveDialog()->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    for (const char *typed : {"my tex.*", "x?.bmp"}) {
        bool stayedOpen = false;
        QTimer::singleShot(0, f, [&] {
            f->SD1->activateWindow();
            name->setFocus();
            name->setText(dir + "/" + typed);
            QTest::keyClick(name, Qt::Key_Return);
            // Read straight after Return and before the reject, which is needed in any case to end
            // the dialog's loop and let the click below return.
            stayedOpen = f->SD1->isVisible();
            f->SD1->reject();
        });
        QTest::mouseClick(f->Button5, Qt::LeftButton);
        EXPECT_TRUE(stayedOpen) << typed;
    }
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    // A last opening only reads the name field. Nothing was ever confirmed in this test, so the
    // field has to be empty and not hold one of the refused names.
    QString offered;
    QTimer::singleShot(0, f, [&] {
        offered = name->text();
        f->SD1->reject();
    });
    QTest::mouseClick(f->Button5, Qt::LeftButton);
    EXPECT_TRUE(offered.isEmpty()) << offered.toStdString();
}
