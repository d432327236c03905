/*
 * Drives the file picker with simulated mouse and keyboard input over a temporary tree with two
 * fake drives, and checks what it leaves in the shared ToolState: the chosen path and the flag
 * that it is done. The fixture builds tree and picker, but the lists are first read when the
 * picker is shown. From then on a change of directory, filter or drive reads the file list again
 * and drops the selection. Error box texts are recorded and compared as each fixture test ends, so
 * an unexpected one fails it. The closing tests call the path, filter and drive functions without
 * a window.
 */
#include "core/failure.h"
#include "support/test_support.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/file_list_box.h"
#include "ui/filter_combo_box.h"
#include "ui/picker_paths.h"
#include "ui/picker_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// Readable failure output for Qt strings.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to stand in the
// global namespace beside Drive, not in the unnamed one below.
inline void PrintTo(const Drive &drive, std::ostream *out)
{
    *out << '{' << drive.rootPath.toStdString() << ", " << drive.name.toStdString() << '}';
}

namespace {

// Makes an empty file, or empties an existing one; the lists go by name and kind, so no content is
// needed. A failed ASSERT leaves only this helper, and the calling test runs on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QModelIndex lineIndex(QAbstractItemView *view, int row)
{
    return view->model()->index(row, 0);
}

// An item view takes its mouse input on the viewport, and visualRect() is in viewport coordinates,
// so the click has to go there and not to the view itself.
void clickLine(QAbstractItemView *view, int row)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(lineIndex(view, row)).center());
}

// The single click comes first, as it does under a real mouse, so the line is already selected
// when the double-click arrives.
void doubleClickLine(QAbstractItemView *view, int row)
{
    const QPoint at = view->visualRect(lineIndex(view, row)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Picks an entry the way the user does: drop the list down, move to the
// entry and press Enter in it.
void pickEntry(QComboBox *combo, int index)
{
    // Going through the popup matters for an entry that is already current: setCurrentIndex() on
    // the combo would then change nothing, while this still makes a pick.
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_FALSE(list->isVisible());
}

QStringList lineTexts(const DirectoryListBox *dlb)
{
    QStringList texts;
    for (const DirectoryLine &line : dlb->lines())
        texts.append(line.text);
    return texts;
}

// The row of the first line with this text, or -1 if there is none; callers that need the line
// assert that the row is not negative.
int lineRow(const DirectoryListBox *dlb, const QString &text)
{
    const QStringList texts = lineTexts(dlb);
    return int(texts.indexOf(text));
}

// A folder "pics" holding every kind of entry the file list must sort out,
// on a fake drive "alpha"; a second fake drive "beta".
class PickerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(top.isValid());
        driveA = top.path() + QStringLiteral("/A");
        driveB = top.path() + QStringLiteral("/B");
        here = driveA + QStringLiteral("/pics");
        sub = here + QStringLiteral("/sub.bmp"); // a folder whose name matches the mask
        ASSERT_TRUE(QDir().mkpath(sub));
        ASSERT_TRUE(QDir().mkpath(here + QStringLiteral("/.hiddendir")));
        ASSERT_TRUE(QDir().mkpath(driveB + QStringLiteral("/other")));
        // Covers both cases of the extension, a second masked extension, one outside the mask, a
        // name with no dot and a hidden file that matches the mask.
        for (const char *name : {"a.bmp", "B.BMP", "c.rle", "d.jpg", "README", ".hidden.bmp"})
            touch(here + QLatin1Char('/') + QLatin1String(name));
        touch(sub + QStringLiteral("/inner.bmp"));
        touch(driveB + QStringLiteral("/b1.bmp"));
#ifdef Q_OS_UNIX
        // Both names match *.bmp, so only the kind of entry can keep them out of the list: a pipe
        // is no ordinary file, and the link points to nothing.
        ASSERT_EQ(mkfifo(QFile::encodeName(here + QStringLiteral("/pipe.bmp")).constData(), 0600), 0);
        ASSERT_EQ(symlink("nowhere.bmp", QFile::encodeName(here + QStringLiteral("/broken.bmp")).constData()), 0);
#endif
        // The current directory belongs to the whole process, so it is kept here for TearDown() to
        // put back.
        oldCurrent = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(here));
        // The picker asks for its drives through the callback, which reads this member; the fake
        // drives thus stand in for those of the machine.
        drives = {{driveA, QStringLiteral("alpha")}, {driveB, QStringLiteral("beta")}};
        picker = std::make_unique<TForm3>(state, [this] { return drives; });
    }

    // The picker goes first, while its folders still exist. The process then leaves the temporary
    // tree, which is deleted with `top` once this has run. A test that sets no expectedErrors
    // thereby demands that no error box came up.
    void TearDown() override
    {
        picker.reset();
        QDir::setCurrent(oldCurrent);
        EXPECT_EQ(errors.texts, expectedErrors);
    }

    // Shows the window and handles the pending events, so that the lists are filled and laid out
    // before a test reads rows or clicks on them.
    void show()
    {
        picker->show();
        QApplication::processEvents();
    }

    int fileRow(const QString &name) const { return int(picker->FLB1->names().indexOf(name)); }
    QString path(const QString &name) const { return QDir::toNativeSeparators(here + QLatin1Char('/') + name); }

    // Besides clicking, this checks that the click reached the shared state, so a later check for
    // an empty name proves that something cleared it.
    void selectFile(const QString &name)
    {
        const int row = fileRow(name);
        ASSERT_GE(row, 0) << name.toStdString();
        clickLine(picker->FLB1, row);
        ASSERT_EQ(state.SourceFileName, path(name));
    }

    // Makes the line current and presses Enter. Setting the current line alone is not the act that
    // opens a directory.
    void enterOnDirectoryLine(const QString &text)
    {
        const int row = lineRow(picker->DLB1, text);
        ASSERT_GE(row, 0) << text.toStdString();
        picker->DLB1->setCurrentIndex(lineIndex(picker->DLB1, row));
        QTest::keyClick(picker->DLB1, Qt::Key_Return);
    }

    // The outcome of pressing "Open" now; leaves the picker hidden.
    QString openNow()
    {
        // Cleared first, so that a true value afterwards can only come from this click.
        state.PickerDone = false;
        QTest::mouseClick(picker->Button1, Qt::LeftButton);
        EXPECT_TRUE(state.PickerDone);
        EXPECT_FALSE(picker->isVisible());
        return state.SourceFileName;
    }

    // The text as the error box shows it. It ends in a full stop that Failure::message() does not
    // carry, as the check in MissingDirectoryRaisesAndEmptiesTheList shows.
    static QString goneMessage(const QString &dir)
    {
        return QString::fromLatin1(kDirectoryGoneMessage).arg(QDir::toNativeSeparators(dir)) + QLatin1Char('.');
    }

    // Members are destroyed in reverse order, so the folder outlives all the rest, and the state
    // outlives the picker that writes to it.
    QTemporaryDir top;
    QString driveA, driveB, here, sub, oldCurrent;
    QList<Drive> drives;
    testsupport::ErrorBoxRecorder errors;
    QStringList expectedErrors;
    ToolState state;
    std::unique_ptr<TForm3> picker;
};

} // namespace

TEST_F(PickerTest, WindowAndControlsLaidOut)
{
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Open source"));
    const Qt::WindowFlags flags = picker->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes keep the user from resizing the window, which suits the
    // fixed geometry of the controls below.
    EXPECT_EQ(picker->minimumSize(), QSize(435, 277));
    EXPECT_EQ(picker->maximumSize(), QSize(435, 277));
    EXPECT_EQ(picker->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(picker->font().pixelSize(), 11);
    EXPECT_EQ(picker->backgroundRole(), QPalette::Button);
    EXPECT_TRUE(picker->autoFillBackground());

    show();
    EXPECT_EQ(picker->pos(), QPoint(266, 249));
    EXPECT_EQ(picker->size(), QSize(435, 277));

    struct Row {
        const char *name;
        QRect geometry;
    };
    // The order of the rows counts too: it is the tab order expected further down.
    const Row rows[] = {
        {"FLB1", {0, 0, 169, 249}},    {"DLB1", {184, 0, 169, 249}},   {"DCB1", {184, 256, 169, 19}},
        {"FCB1", {0, 256, 169, 21}},   {"Button1", {360, 0, 75, 25}}, {"Button2", {360, 32, 75, 25}},
    };
    QList<QWidget *> laidOut;
    for (const Row &row : rows) {
        auto *control = picker->findChild<QWidget *>(QLatin1String(row.name));
        ASSERT_NE(control, nullptr) << row.name;
        EXPECT_EQ(control->geometry(), row.geometry) << row.name;
        laidOut.append(control);
    }
    // The controls were found by object name; comparing pointers proves that each name belongs to
    // the member of the same name.
    EXPECT_EQ(laidOut, (QList<QWidget *>{picker->FLB1, picker->DLB1, picker->DCB1, picker->FCB1, picker->Button1,
                                          picker->Button2}));

    // The focus chain is a ring, so the walk ends when it is back at FLB1. Widgets outside the
    // table, such as the inner parts of the controls, are passed over.
    QList<QWidget *> tabOrder{picker->FLB1};
    for (QWidget *w = picker->FLB1->nextInFocusChain(); w != picker->FLB1; w = w->nextInFocusChain())
        if (laidOut.contains(w))
            tabOrder.append(w);
    EXPECT_EQ(tabOrder, laidOut);

    EXPECT_EQ(picker->Button1->text(), QStringLiteral("Open"));
    EXPECT_EQ(picker->Button2->text(), QStringLiteral("Cancel"));
    for (QPushButton *button : {picker->Button1, picker->Button2}) {
        // In a dialog a default or auto-default button would take the Enter key, and Enter must
        // press neither button here.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(picker->FLB1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(picker->FLB1->visualRect(lineIndex(picker->FLB1, 0)).height(), 13);
    EXPECT_FALSE(lineIndex(picker->FLB1, 0).data(Qt::DecorationRole).isValid()); // names only
    EXPECT_EQ(picker->DLB1->visualRect(lineIndex(picker->DLB1, 0)).height(), 16);
    for (int row = 0; row < picker->DLB1->model()->rowCount(); ++row)
        EXPECT_FALSE(lineIndex(picker->DLB1, row).data(Qt::DecorationRole).value<QIcon>().isNull()) << row;
    EXPECT_FALSE(picker->FCB1->isEditable());
    EXPECT_FALSE(picker->DCB1->isEditable());

    // Later showings find it where the user left it.
    picker->move(300, 310);
    // Had the showing placed the window again, it would be back at (266, 249).
    picker->hide();
    show();
    EXPECT_EQ(picker->pos(), QPoint(300, 310));
}

TEST_F(PickerTest, FirstShowingListsBitmapsOfCurrentFolderWithNothingSelected)
{
    show();
    ASSERT_EQ(picker->FCB1->count(), 2);
    EXPECT_EQ(picker->FCB1->itemText(0), QStringLiteral("Windows Bitmap (*.bmp,*.rle)"));
    EXPECT_EQ(picker->FCB1->itemText(1), QStringLiteral("All files (*.*)"));
    EXPECT_EQ(picker->FCB1->currentIndex(), 0);
    EXPECT_EQ(picker->FLB1->mask(), QStringLiteral("*.bmp;*.rle"));
    // Sorted without regard to case; no folder, hidden file, pipe or broken link.
    EXPECT_EQ(picker->FLB1->names(), (QStringList{"a.bmp", "B.BMP", "c.rle"}));
    EXPECT_EQ(picker->FLB1->selectedRow(), -1);
    EXPECT_EQ(picker->FLB1->directory(), here);
    EXPECT_EQ(picker->DLB1->directory(), here);
    EXPECT_EQ(picker->DLB1->drive(), driveA);
    // The lines run from the drive's root down to the current directory and then its subfolders.
    // The folder .hiddendir is on disk but has no line.
    EXPECT_EQ(lineTexts(picker->DLB1), (QStringList{QDir::toNativeSeparators(driveA), "pics", "sub.bmp"}));
    EXPECT_EQ(picker->DLB1->currentIndex().row(), 1); // the current directory's line
    ASSERT_EQ(picker->DCB1->count(), 2);
    EXPECT_EQ(picker->DCB1->currentIndex(), 0);
    EXPECT_EQ(picker->DCB1->currentText(), QDir::toNativeSeparators(driveA) + QStringLiteral(" [alpha]"));
    EXPECT_TRUE(state.SourceFileName.isEmpty());
    EXPECT_FALSE(state.PickerDone);

    // "Open" with nothing selected still closes the picker and hands back an empty name.
    EXPECT_EQ(openNow(), QString());
}

TEST_F(PickerTest, ReadsTheFolderCurrentAtFirstShowingNotAtCreation)
{
    // The fixture built the picker while `here` was current, so a picker that read the folder in
    // its constructor would show drive alpha.
    ASSERT_TRUE(QDir::setCurrent(driveB));
    show();
    EXPECT_EQ(picker->DLB1->directory(), driveB);
    EXPECT_EQ(picker->DCB1->currentIndex(), 1);
    EXPECT_EQ(picker->FLB1->names(), QStringList{"b1.bmp"});
}

TEST_F(PickerTest, AllFilesListsEveryOrdinaryFile)
{
    show();
    pickEntry(picker->FCB1, 1);
    EXPECT_EQ(picker->FLB1->mask(), QStringLiteral("*.*"));
    // README has no dot and still matches *.*, as is usual on Windows. The subfolder, hidden file,
    // pipe and broken link stay out under this mask as well.
    EXPECT_EQ(picker->FLB1->names(), (QStringList{"a.bmp", "B.BMP", "c.rle", "d.jpg", "README"}));
}

TEST_F(PickerTest, PickingTheSelectedEntryAgainReadsNothing)
{
    show();
    selectFile(QStringLiteral("B.BMP"));
    // This file is the probe: a fresh reading would list e.bmp and also drop the selection, and
    // the checks below find neither.
    touch(here + QStringLiteral("/e.bmp"));
    pickEntry(picker->FCB1, 0);
    pickEntry(picker->DCB1, 0);
    EXPECT_EQ(picker->FLB1->names(), (QStringList{"a.bmp", "B.BMP", "c.rle"}));
    EXPECT_EQ(picker->FLB1->selectedRow(), 1);
    EXPECT_EQ(state.SourceFileName, path(QStringLiteral("B.BMP")));
}

TEST_F(PickerTest, SelectingByMouseAndKeyboardGivesTheFullPath)
{
    show();
    QTest::keyClick(picker->FLB1, Qt::Key_Down); // from no selection: the first line
    EXPECT_EQ(state.SourceFileName, path(QStringLiteral("a.bmp")));
    QTest::keyClick(picker->FLB1, Qt::Key_Down);
    EXPECT_EQ(state.SourceFileName, path(QStringLiteral("B.BMP")));
    clickLine(picker->FLB1, fileRow(QStringLiteral("c.rle")));
    EXPECT_EQ(state.SourceFileName, path(QStringLiteral("c.rle")));
    QTest::keyClick(picker->FLB1, Qt::Key_Up);
    EXPECT_EQ(state.SourceFileName, path(QStringLiteral("B.BMP")));
    EXPECT_EQ(openNow(), path(QStringLiteral("B.BMP")));
}

// A reading of the file list after another directory, filter or drive.
struct ReadingCase {
    const char *change;
    // Plain function pointers, so the lambdas can capture nothing and get the running test as an
    // argument. They can reach its members because PickerTest declares them public.
    void (*make)(PickerTest &);
    void (*check)(PickerTest &);
};

void PrintTo(const ReadingCase &c, std::ostream *out)
{
    *out << c.change;
}

// GoogleTest needs both bases here: the fixture for the tree and the picker, the interface for
// GetParam().
class ReadingAgainTest : public PickerTest, public ::testing::WithParamInterface<ReadingCase> {};

// A file is selected before the change, so the empty name is a real effect. With the filter change
// a.bmp is still listed afterwards and loses its selection all the same.
TEST_P(ReadingAgainTest, EmptiesTheSelectionAndTheFileName)
{
    show();
    selectFile(QStringLiteral("a.bmp"));
    GetParam().make(*this);
    EXPECT_TRUE(state.SourceFileName.isEmpty());
    EXPECT_EQ(picker->FLB1->selectedRow(), -1);
    GetParam().check(*this);
    EXPECT_EQ(openNow(), QString());
}

// The last argument turns `change` into part of the test's name, so each text must be unique and
// made of letters, digits or underscores. The filter case expects five names: the three bitmaps,
// d.jpg and README.
INSTANTIATE_TEST_SUITE_P(Changes, ReadingAgainTest,
                         ::testing::Values(
                             ReadingCase{"directory",
                                         [](PickerTest &t) { t.enterOnDirectoryLine(QStringLiteral("sub.bmp")); },
                                         [](PickerTest &t) {
                                             EXPECT_EQ(t.picker->FLB1->directory(), t.sub);
                                             EXPECT_EQ(t.picker->FLB1->names(), QStringList{"inner.bmp"});
                                         }},
                             ReadingCase{"filter", [](PickerTest &t) { pickEntry(t.picker->FCB1, 1); },
                                         [](PickerTest &t) { EXPECT_EQ(t.picker->FLB1->names().size(), 5); }},
                             ReadingCase{"drive", [](PickerTest &t) { pickEntry(t.picker->DCB1, 1); },
                                         [](PickerTest &t) {
                                             EXPECT_EQ(t.picker->DLB1->drive(), t.driveB);
                                             EXPECT_EQ(t.picker->DLB1->directory(), t.driveB);
                                             EXPECT_EQ(t.picker->FLB1->directory(), t.driveB);
                                             EXPECT_EQ(t.picker->FLB1->names(), QStringList{"b1.bmp"});
                                         }}),
                         [](const auto &info) { return std::string(info.param.change); });

TEST_F(PickerTest, CancelEmptiesTheNameButTheNextShowingKeepsTheLine)
{
    show();
    // The filter moves off its first entry so that the next showing can prove it was kept.
    pickEntry(picker->FCB1, 1);
    selectFile(QStringLiteral("B.BMP"));
    state.PickerDone = false;
    QTest::mouseClick(picker->Button2, Qt::LeftButton);
    EXPECT_TRUE(state.PickerDone);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(state.SourceFileName.isEmpty());

    show();
    EXPECT_EQ(picker->FCB1->currentIndex(), 1);
    // The highlighted line and the name part ways here: Cancel empties the name, but the list
    // keeps its row. Pressing "Open" straight away therefore gives an empty name.
    EXPECT_EQ(picker->FLB1->selectedRow(), fileRow(QStringLiteral("B.BMP")));
    EXPECT_TRUE(state.SourceFileName.isEmpty());
    EXPECT_EQ(openNow(), QString());

    // A click on the line still shown selected selects it again.
    show();
    clickLine(picker->FLB1, fileRow(QStringLiteral("B.BMP")));
    EXPECT_EQ(openNow(), path(QStringLiteral("B.BMP")));

    // After an "Open", unlike after a Cancel, the name survives the hiding and is given again with
    // no new click.
    show();
    EXPECT_EQ(picker->DLB1->directory(), here);
    EXPECT_EQ(picker->FLB1->selectedRow(), fileRow(QStringLiteral("B.BMP")));
    EXPECT_EQ(openNow(), path(QStringLiteral("B.BMP")));
}

TEST_F(PickerTest, FilesMadeWhileHiddenShowOnlyAfterAReading)
{
    show();
    openNow();
    touch(here + QStringLiteral("/new.bmp"));
    show();
    EXPECT_EQ(fileRow(QStringLiteral("new.bmp")), -1);
    // Picking the current filter again would read nothing, so the test goes to the other filter
    // and back; the second pick reads with the first mask again.
    pickEntry(picker->FCB1, 1);
    pickEntry(picker->FCB1, 0);
    EXPECT_EQ(picker->FLB1->names(), (QStringList{"a.bmp", "B.BMP", "c.rle", "new.bmp"}));
}

TEST_F(PickerTest, DoubleClickOnAFileActsAsOpen)
{
    show();
    doubleClickLine(picker->FLB1, fileRow(QStringLiteral("c.rle")));
    EXPECT_TRUE(state.PickerDone);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(state.SourceFileName, path(QStringLiteral("c.rle")));
}

// Below the last line the double-click hits no line and still opens, with
// the file name of the list as that click left it.
TEST_F(PickerTest, DoubleClickBelowTheLastLineActsAsOpen)
{
    show();
    selectFile(QStringLiteral("B.BMP"));
    QAbstractItemView *list = picker->FLB1;
    const QRect last = list->visualRect(lineIndex(list, list->model()->rowCount() - 1));
    const QPoint below(last.center().x(), last.bottom() + 3 * kFileListLineHeight);
    // Both conditions are needed: the point must miss the lines, yet lie inside the viewport, or
    // the click would test something else.
    ASSERT_FALSE(list->indexAt(below).isValid());
    ASSERT_TRUE(list->viewport()->rect().contains(below));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    // Read after the click and not assumed, so the test holds whether or not a click on empty
    // space drops the selection.
    const QString name = picker->FLB1->fileName();
    ASSERT_EQ(state.SourceFileName, name);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(state.PickerDone);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(state.SourceFileName, name);
}

TEST_F(PickerTest, EnterAndEscPressNeitherButton)
{
    show();
    selectFile(QStringLiteral("a.bmp"));
    const QList<QWidget *> targets{picker->FLB1,    picker->DLB1,    picker->DCB1,
                                   picker->FCB1,    picker->Button1, picker->Button2};
    // Six controls with three keys each, all on one showing: a key that closed the picker or
    // cleared the name would fail at once, and the trace names the pair.
    for (QWidget *target : targets) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(target->objectName().toStdString() + " key " + std::to_string(key));
            QTest::keyClick(target, key);
            EXPECT_FALSE(state.PickerDone);
            EXPECT_TRUE(picker->isVisible());
            // Enter on the directory list falls on the line of the current directory. Had that
            // read the folder again, the name would be empty here.
            EXPECT_EQ(state.SourceFileName, path(QStringLiteral("a.bmp")));
        }
    }
    EXPECT_EQ(picker->DLB1->directory(), here); // Enter on the current directory's own line
}

TEST_F(PickerTest, EnterOrDoubleClickOnADirectoryLineOpensIt)
{
    show();
    enterOnDirectoryLine(QStringLiteral("sub.bmp"));
    EXPECT_EQ(picker->DLB1->directory(), sub);
    // The same three lines as before the change, since sub.bmp has no subfolders of its own. The
    // texts cannot tell the two folders apart, which is why directory() is checked as well.
    EXPECT_EQ(lineTexts(picker->DLB1), (QStringList{QDir::toNativeSeparators(driveA), "pics", "sub.bmp"}));
    EXPECT_EQ(picker->FLB1->names(), QStringList{"inner.bmp"});

    // Row 0 is the root of the drive.
    doubleClickLine(picker->DLB1, 0);
    EXPECT_EQ(picker->DLB1->directory(), driveA);
    EXPECT_EQ(picker->FLB1->directory(), driveA);
    EXPECT_EQ(lineTexts(picker->DLB1), (QStringList{QDir::toNativeSeparators(driveA), "pics"}));
    // Drive alpha has no files at its root, only the folder pics.
    EXPECT_TRUE(picker->FLB1->names().isEmpty());
    EXPECT_FALSE(state.PickerDone);
}

TEST_F(PickerTest, EachDriveKeepsItsOwnCurrentDirectory)
{
    show();
    enterOnDirectoryLine(QStringLiteral("sub.bmp"));
    // Drive alpha is left in sub.bmp and drive beta in other; each later pick of a drive must come
    // back to the folder it was left in.
    pickEntry(picker->DCB1, 1);
    enterOnDirectoryLine(QStringLiteral("other"));
    pickEntry(picker->DCB1, 0);
    EXPECT_EQ(picker->DLB1->directory(), sub);
    EXPECT_EQ(picker->FLB1->names(), QStringList{"inner.bmp"});
    pickEntry(picker->DCB1, 1);
    EXPECT_EQ(picker->DLB1->directory(), driveB + QStringLiteral("/other"));

    // A remembered directory that has gone gives way to its nearest parent.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    // No expectedErrors is set, so falling back from sub.bmp to pics must also happen without an
    // error box.
    pickEntry(picker->DCB1, 0);
    EXPECT_EQ(picker->DLB1->directory(), here);
    EXPECT_EQ(picker->FLB1->directory(), here);
}

TEST_F(PickerTest, ClosingThroughTheFrameActsAsCancel)
{
    // An exit code of its own: a loop ended by the closing of the last window would return 0 and
    // not 7.
    constexpr int kStillRunning = 7;
    show();
    selectFile(QStringLiteral("a.bmp"));
    // The main window is hidden while the picker is up: closing the picker,
    // then the only window shown, must not end the program.
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool closed = false;
    // Closing has to happen inside the running event loop, as quitting has no effect before
    // exec(). The zero timer fires once the loop has started.
    QTimer::singleShot(0, [&] { closed = picker->close(); });
    QTimer stop; // dies with the test, also when the loop ended early
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
    // Leaves the loop 100 ms in which a quit set off by the closing could show itself.
    stop.start(100);
    EXPECT_EQ(QApplication::exec(), kStillRunning);
    EXPECT_TRUE(closed);
    EXPECT_EQ(lastClosed.count(), 0);
    EXPECT_TRUE(state.PickerDone);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(state.SourceFileName.isEmpty());
    // The closing emptied the name as Cancel does, and likewise leaves the line selected.
    show();
    EXPECT_EQ(picker->FLB1->selectedRow(), fileRow(QStringLiteral("a.bmp")));
}

TEST_F(PickerTest, DirectoryGoneSinceListedShowsTheErrorAndStaysUsable)
{
    show();
    // The line for sub.bmp is still in the list, since nothing has read the directory again;
    // opening it is what finds the folder gone.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    enterOnDirectoryLine(QStringLiteral("sub.bmp"));
    expectedErrors = QStringList{goneMessage(sub)};
    EXPECT_EQ(errors.texts, expectedErrors);
    EXPECT_TRUE(picker->isVisible());
    // The failed change is dropped as a whole: both lists stay on the old folder and a file can be
    // picked from it.
    EXPECT_EQ(picker->DLB1->directory(), here);
    EXPECT_EQ(picker->FLB1->directory(), here);
    selectFile(QStringLiteral("a.bmp"));
    EXPECT_EQ(openNow(), path(QStringLiteral("a.bmp")));
}

TEST_F(PickerTest, ListedDirectoryGoneWhileHiddenShowsTheErrorOnTheNextReading)
{
    show();
    enterOnDirectoryLine(QStringLiteral("sub.bmp"));
    openNow();
    ASSERT_TRUE(QDir(sub).removeRecursively());
    show(); // nothing to read again: no error yet
    EXPECT_TRUE(errors.texts.isEmpty());
    // Another mask forces a reading of the folder that is gone. Here the folder shown is itself
    // the missing one, so the list ends up empty instead of keeping its old names.
    pickEntry(picker->FCB1, 1);
    expectedErrors = QStringList{goneMessage(sub)};
    EXPECT_EQ(errors.texts, expectedErrors);
    EXPECT_TRUE(picker->FLB1->names().isEmpty());
    EXPECT_TRUE(state.SourceFileName.isEmpty());
    EXPECT_TRUE(picker->isVisible());

    doubleClickLine(picker->DLB1, lineRow(picker->DLB1, QStringLiteral("pics")));
    EXPECT_EQ(errors.texts, expectedErrors); // no second box
    EXPECT_EQ(picker->FLB1->directory(), here);
    // d.jpg and README are listed because the filter picked before the error is still in force.
    EXPECT_EQ(picker->FLB1->names(), (QStringList{"a.bmp", "B.BMP", "c.rle", "d.jpg", "README"}));
}

TEST_F(PickerTest, DriveThatHasGoneShowsTheErrorAndLeavesTheListsAlone)
{
    show();
    ASSERT_TRUE(QDir(driveB).removeRecursively());
    pickEntry(picker->DCB1, 1);
    expectedErrors = QStringList{goneMessage(driveB)};
    EXPECT_EQ(errors.texts, expectedErrors);
    EXPECT_EQ(picker->DLB1->directory(), here);
    EXPECT_EQ(picker->FLB1->directory(), here);
    // Going back to the drive that still works must raise no second error.
    pickEntry(picker->DCB1, 0);
    EXPECT_EQ(errors.texts, expectedErrors);
    selectFile(QStringLiteral("c.rle"));
    EXPECT_EQ(openNow(), path(QStringLiteral("c.rle")));
}

#ifdef Q_OS_UNIX
TEST_F(PickerTest, UnreadableDirectoryShowsTheError)
{
    // Root can read a directory whatever its mode, so the expected error would never come up.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    show();
    ASSERT_EQ(chmod(QFile::encodeName(sub).constData(), 0), 0);
    enterOnDirectoryLine(QStringLiteral("sub.bmp"));
    // Access is given back before the checks, so that the temporary folder can be deleted however
    // they turn out.
    chmod(QFile::encodeName(sub).constData(), 0700);
    expectedErrors = QStringList{QString::fromLatin1(kDirectoryUnreadableMessage).arg(sub) + QLatin1Char('.')};
    EXPECT_EQ(errors.texts, expectedErrors);
    EXPECT_EQ(picker->DLB1->directory(), here);
}
#endif

// The file list on its own.
class FileListBoxTest : public PickerTest {};

TEST_F(FileListBoxTest, ReadsOnlyOnARealChangeAndRaisesAtEveryReading)
{
    FileListBox list;
    // Done before the spy exists, so this first reading is not counted. The trailing slash is gone
    // from directory().
    list.setLocation(here + QStringLiteral("/"), QStringLiteral("*.bmp"));
    EXPECT_EQ(list.directory(), here);
    list.show();
    QSignalSpy changed(&list, &FileListBox::changed);

    // The same mask, the same folder and the same folder spelled with "/./" all count as no
    // change, so nothing is read and no signal comes.
    list.setMask(QStringLiteral("*.bmp"));
    list.setDirectory(here);
    list.setDirectory(here + QStringLiteral("/./"));
    EXPECT_EQ(changed.count(), 0);

    // Selecting a line raises the signal too. The count goes to 1 with this click, 2 with the Up
    // key, 3 with the new mask and 4 with the new folder.
    clickLine(&list, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.fileName(), path(QStringLiteral("B.BMP"))); // one separator
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(list.fileName(), path(QStringLiteral("a.bmp")));

    list.setMask(QStringLiteral("*.rle"));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(list.selectedRow(), -1);
    EXPECT_EQ(list.fileName(), QString());
    list.setDirectory(sub);
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(FileListBoxTest, MasksMatchWithoutRegardToCase)
{
    struct Case {
        const char *mask;
        QStringList names;
    };
    // The fourth mask shows that blanks around a part are ignored and empty parts dropped. A part
    // without wildcards must match the whole name, and an empty mask matches nothing.
    const Case cases[] = {
        {"*.bmp;*.rle", {"a.bmp", "B.BMP", "c.rle"}},
        {"*.*", {"a.bmp", "B.BMP", "c.rle", "d.jpg", "README"}},
        {"*.JPG", {"d.jpg"}},
        {" *.rle ; ;*.jpg", {"c.rle", "d.jpg"}},
        {"README", {"README"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readFileNames(here, QLatin1String(c.mask)), c.names) << c.mask;
}

TEST_F(FileListBoxTest, MissingDirectoryRaisesAndEmptiesTheList)
{
    FileListBox list;
    list.setLocation(here, QStringLiteral("*.*"));
    const QString gone = here + QStringLiteral("/nowhere");
    try {
        // The exception reaches the caller here because the list is used directly; within the
        // picker the same failure ends up in an error box.
        list.setDirectory(gone);
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), QString::fromLatin1(kDirectoryGoneMessage).arg(QDir::toNativeSeparators(gone)));
    }
    EXPECT_TRUE(list.names().isEmpty());
    // The list keeps the missing folder as its directory, so the new mask below means another
    // reading and a second failure.
    EXPECT_EQ(list.directory(), gone);
    EXPECT_THROW(list.setMask(QStringLiteral("*.bmp")), Failure); // the folder is still gone
}

TEST(PickerPaths, JoinsWithOneSeparator)
{
    struct Case {
        const char *dir, *name, *joined;
    };
    // "/" and "C:/" already end in a separator and must not get another, while "/pics" needs one.
    // The expected text is converted too, so the table holds on every platform.
    const Case cases[] = {
        {"/", "photo.bmp", "/photo.bmp"},
        {"/pics", "photo.bmp", "/pics/photo.bmp"},
        {"C:/", "photo.bmp", "C:/photo.bmp"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinFileName(QLatin1String(c.dir), QLatin1String(c.name)),
                  QDir::toNativeSeparators(QLatin1String(c.joined)))
            << c.dir;
}

TEST(PickerPaths, DriveOfADirectoryIsTheLongestRoot)
{
    const QList<Drive> drives{{"/", {}}, {"/home", "home"}, {"/media/usb", "USB"}};
    struct Case {
        const char *dir, *root;
    };
    // A root must match by whole path parts: "/homework" starts with the text "/home" but lies
    // outside it and falls to "/". Likewise "/media" is only the parent of a root.
    const Case cases[] = {
        {"/", "/"},
        {"/home/ann/pics", "/home"},
        {"/home", "/home"},
        {"/homework", "/"},
        {"/media/usb/dcim", "/media/usb"},
        {"/media", "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(driveOf(QLatin1String(c.dir), drives).rootPath, QLatin1String(c.root)) << c.dir;
    // The name goes in brackets after the root, and a drive without a name shows its root alone.
    EXPECT_EQ(driveCaption(drives.at(2)), QDir::toNativeSeparators("/media/usb") + " [USB]");
    EXPECT_EQ(driveCaption(drives.at(0)), QDir::toNativeSeparators("/"));
}

TEST(PickerPaths, FilterTextGivesDescriptionAndMaskPairs)
{
    EXPECT_EQ(parseFilter(QString::fromLatin1(kPickerFilter)),
              (QList<FilterEntry>{{"Windows Bitmap (*.bmp,*.rle)", "*.bmp;*.rle"}, {"All files (*.*)", "*.*"}}));
    // A separator with nothing after it makes an entry with an empty mask; a text with no
    // separator at all makes no entry.
    EXPECT_EQ(parseFilter(QStringLiteral("Only|")), (QList<FilterEntry>{{"Only", ""}}));
    EXPECT_TRUE(parseFilter(QStringLiteral("Lonely description")).isEmpty());
}

#ifdef Q_OS_LINUX
// What the picker makes of the volume lists of a desktop, a container and a
// chroot (which lists only its own pseudo mounts, none at its root).
TEST(SystemDrives, VolumeListsGiveTheRootFirstAndTheUsersVolumes)
{
    // Real folders are needed for `data` and `usb`, as a volume whose folder does not exist gets
    // no drive; `gone` is never created.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + QStringLiteral("/data"), usb = dir.path() + QStringLiteral("/usb");
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(usb));
    const QString gone = dir.path() + QStringLiteral("/gone");
    struct Case {
        const char *what;
        QList<MountedVolume> volumes;
        QList<Drive> drives;
    };
    // In the desktop case eight volumes shrink to three drives: the root moves to the front, the
    // repeated `data` appears once, and `usb` loses its trailing slash. The chroot and the empty
    // list show that "/" is given even when no volume names it.
    const Case cases[] = {
        {"desktop",
         {{usb + "/", "vfat", "USB"},
          {"/", "ext4", "system"},
          {"/boot", "ext4", {}},
          {"/run/user/1000", "tmpfs", {}},
          {"/snap/core22/1380", "squashfs", {}},
          {data, "ext4", {}},
          {data, "ext4", {}},
          {gone, "ext4", {}}},
         {{"/", "system"}, {data, {}}, {usb, "USB"}}},
        {"container", {{"/", "overlay", {}}, {"/proc", "proc", {}}, {"/dev/shm", "tmpfs", {}}}, {{"/", {}}}},
        {"chroot",
         {{"/proc", "proc", {}}, {"/sys", "sysfs", {}}, {"/dev", "devtmpfs", {}}, {"/dev/pts", "devpts", {}}},
         {{"/", {}}}},
        {"nothing listed", {}, {{"/", {}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(drivesOfVolumes(c.volumes), c.drives) << c.what;
}

// Runs on the drives of the machine itself, so it checks rules that must hold on any Linux system
// instead of a fixed list.
TEST(SystemDrives, RootFirstAndNoPseudoFileSystems)
{
    const QList<Drive> drives = systemDrives();
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.first().rootPath, QStringLiteral("/"));
    for (const Drive &drive : drives) {
        SCOPED_TRACE(drive.rootPath.toStdString());
        EXPECT_TRUE(QFileInfo(drive.rootPath).isDir());
        for (const char *area : {"/proc", "/sys", "/dev"})
            EXPECT_FALSE(isUnderRoot(drive.rootPath, QLatin1String(area)));
        // The root is left out of the type check, since it is listed whatever file system it is
        // on.
        if (drive.rootPath != QStringLiteral("/")) {
            const QByteArray type = QStorageInfo(drive.rootPath).fileSystemType();
            for (const char *pseudo : {"proc", "sysfs", "tmpfs", "devtmpfs", "cgroup", "cgroup2", "devpts"})
                EXPECT_NE(type, QByteArray(pseudo));
        }
    }
    // The process's folder always has a drive.
    EXPECT_TRUE(isUnderRoot(QDir::currentPath(), driveOf(QDir::currentPath(), drives).rootPath));
}
#endif
