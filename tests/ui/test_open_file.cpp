// Ways into the window besides the picker: a file named on the command line
// and a file dropped on the main window, each loaded as a pick and "Open" are.
#include "extract/bmp_writer.h"
#include "marking/image_view.h"
#include "shell/handler.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/main_window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class OpenFileTest : public MainWindowFixture {
protected:
    // A drag of `urls` over the main window and its drop there; whether the
    // window took the drag.
    bool drop(const QList<QUrl> &urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(400, 200);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &dropped);
        return dropped.isAccepted();
    }
};

} // namespace

// Opening a file loads it as the picker's "Open" does: SourceFileName the full
// path, the view and the copy, the mode buttons; failures as the load's.
TEST_F(OpenFileTest, OpeningAFileIsTheLoadOfAPick)
{
    const Bitmap picture = testsupport::patternBitmap(64, 40);
    const QString path = testsupport::writeTempFile("opened.bmp", encodeBmp24(picture));
    struct Case {
        const char *what;
        QString path;
        QString error; // empty: it loads
    };
    const QString relative = QDir::current().relativeFilePath(path);
    const Case cases[] = {
        {"a full path", path, {}},
        {"a relative path", relative, {}},
        {"an unknown kind", testsupport::writeTempFile("notes.txt", "x"), "Unknown picture file extension (.txt)"},
        {"a missing file", testsupport::tempDir() + "/none.bmp", "Cannot open file " + testsupport::tempDir() + "/none.bmp."},
    };
    for (const Case &c : cases) {
        errors.texts.clear();
        f->I1->setZoomStep(-2);
        runHandler([&] { f->openSourceFile(c.path); });
        if (c.error.isEmpty()) {
            EXPECT_TRUE(errors.texts.isEmpty()) << c.what << ": " << errors.texts.join('|').toStdString();
            EXPECT_EQ(forms->State.SourceFileName, path) << c.what;
            ASSERT_NE(f->I1->picture(), nullptr) << c.what;
            EXPECT_EQ(forms->State.SourceCopy, picture) << c.what;
            EXPECT_TRUE(modeButtonsEnabled()) << c.what;
            EXPECT_EQ(f->I1->zoomStep(), 0) << c.what << ": a load shows its picture at 1:1";
        } else {
            EXPECT_EQ(errors.texts, QStringList{c.error}) << c.what;
            EXPECT_EQ(f->I1->picture(), nullptr) << c.what << ": the view is empty, as after a failed load";
        }
    }
}

TEST_F(OpenFileTest, ADroppedFileIsOpened)
{
    const Bitmap picture = testsupport::patternBitmap(30, 20);
    const QString path = testsupport::writeTempFile("dropped.bmp", encodeBmp24(picture));
    EXPECT_FALSE(drop({QUrl("https://example.org/a.bmp")})) << "only local files";
    EXPECT_FALSE(drop({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)})) << "one file at a time";
    EXPECT_EQ(f->I1->picture(), nullptr);
    EXPECT_TRUE(drop({QUrl::fromLocalFile(path)}));
    EXPECT_EQ(forms->State.SourceFileName, path);
    EXPECT_EQ(forms->State.SourceCopy, picture);
    EXPECT_TRUE(modeButtonsEnabled());

    EXPECT_TRUE(drop({QUrl::fromLocalFile(testsupport::tempDir() + "/photo.rle")}));
    EXPECT_EQ(errors.texts, QStringList{"Unknown picture file extension (.rle)"});
    EXPECT_EQ(f->I1->picture(), nullptr);
}
