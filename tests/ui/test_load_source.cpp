// "Load tex ...": the picker's wait and what a load changes, driven through the windows.
#include "extract/bmp_writer.h"
#include "marking/image_view.h"
#include "shell/termination.h"
#include "support/test_support.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/main_window_fixture.h"
#include "ui/picker_window.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString tempPath(const QString &name)
{
    return QDir(testsupport::tempDir()).filePath(name);
}

QString bmpFile(const QString &name, int width, int height)
{
    const QString path = tempPath(name);
    saveBitmapFile(path, testsupport::patternBitmap(width, height));
    return path;
}

// A JPEG of one colour made by cjpeg.
QByteArray cjpegBytes(int width, int height, const QStringList &switches)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(0x80, 0x40, 0x20));
    return testsupport::cjpeg(image, switches);
}

class LoadTest : public MainWindowFixture {
protected:
    // Clicks "Load tex ..." and, once the picker is up, chooses `path` (as its
    // file list would) and presses "Open"; an empty path presses "Cancel".
    void load(const QString &path)
    {
        QTimer::singleShot(0, f, [this, path] {
            EXPECT_TRUE(forms->Form3->isVisible());
            EXPECT_FALSE(f->isVisible()) << "the main window is hidden while the picker is up";
            if (path.isEmpty()) {
                QTest::mouseClick(forms->Form3->Button2, Qt::LeftButton);
                return;
            }
            forms->State.SourceFileName = path;
            QTest::mouseClick(forms->Form3->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(f->Button4, Qt::LeftButton);
        EXPECT_TRUE(f->isVisible()) << "the main window comes back";
        EXPECT_FALSE(forms->Form3->isVisible());
    }

    void extractSomething()
    {
        forms->State.Corners = {{{0, 0}, {8, 0}, {8, 6}, {0, 6}}};
        f->Button2->setEnabled(true);
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        ASSERT_TRUE(f->Button5->isEnabled());
    }
};

} // namespace

TEST_F(LoadTest, BitmapBecomesSourceViewAndCopy)
{
    load(bmpFile("photo640.bmp", 640, 480));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    ASSERT_NE(f->I1->picture(), nullptr);
    EXPECT_EQ(f->I1->picture()->kind(), PictureKind::Bitmap);
    EXPECT_EQ(QSize(f->I1->width(), f->I1->height()), QSize(640, 480));
    EXPECT_EQ(forms->State.SourceCopy.width(), 640);
    EXPECT_EQ(forms->State.SourceCopy.height(), 480);
    EXPECT_EQ(forms->State.SourceCopy, testsupport::patternBitmap(640, 480));
    EXPECT_TRUE(modeButtonsEnabled());
}

TEST_F(LoadTest, LoadKeepsCornersCountsDoItAndSaveButEmptiesTheResultView)
{
    forms->State.SourceCopy = testsupport::patternBitmap(20, 20);
    extractSomething();
    const Quad corners = forms->State.Corners;
    const Bitmap result = forms->State.ResultBitmap;
    forms->State.RectHintShown = true;
    load(bmpFile("second.bmp", 30, 10));
    EXPECT_EQ(f->I2->picture(), nullptr);
    EXPECT_TRUE(f->Button2->isEnabled());
    EXPECT_TRUE(f->Button5->isEnabled());
    EXPECT_EQ(forms->State.Corners, corners);
    EXPECT_EQ(forms->State.ResultBitmap, result);
    EXPECT_EQ(forms->State.ResultColumns, 8);
    EXPECT_TRUE(forms->State.RectHintShown);
    EXPECT_EQ(f->SB2->value(), 100);
}

TEST_F(LoadTest, CancelLeavesAnEmptyViewAndEverythingElse)
{
    load(bmpFile("first.bmp", 12, 9));
    const Bitmap copy = forms->State.SourceCopy;
    load(QString());
    EXPECT_EQ(f->I1->picture(), nullptr);
    EXPECT_TRUE(forms->State.SourceFileName.isEmpty());
    EXPECT_EQ(forms->State.SourceCopy, copy);
    EXPECT_TRUE(modeButtonsEnabled()) << "a cancelled load does not disable them";
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(LoadTest, FailuresLeaveOnlyAnEmptySourceView)
{
    const QString text = testsupport::writeTempFile("picture.bmp", QByteArray(300, 'x'));
    const QString rle = testsupport::writeTempFile("photo.RLE", QByteArray("BM"));
    const QString jpe = testsupport::writeTempFile("photo.jpe", QByteArray("BM"));
    const QString gone = tempPath("gone.bmp");
    const struct { QString path; QString message; } cases[] = {
        {rle, "Unknown picture file extension (.RLE)"},
        {jpe, "Unknown picture file extension (.jpe)"},
        {text, "Bitmap image is not valid."},
        {gone, "Cannot open file " + gone + "."},
    };
    for (const bool earlierLoad : {false, true}) {
        if (earlierLoad)
            load(bmpFile("earlier.bmp", 7, 5));
        const Bitmap copy = forms->State.SourceCopy;
        const bool buttons = modeButtonsEnabled();
        for (const auto &c : cases) {
            errors.texts.clear();
            load(c.path);
            EXPECT_EQ(errors.texts, QStringList{c.message}) << c.path.toStdString();
            EXPECT_EQ(f->I1->picture(), nullptr);
            EXPECT_EQ(forms->State.SourceCopy, copy);
            EXPECT_EQ(modeButtonsEnabled(), buttons);
        }
    }
}

TEST_F(LoadTest, ZeroByteBitmapLoadsAsAnEmptyPicture)
{
    load(bmpFile("some.bmp", 5, 5));
    load(testsupport::writeTempFile("empty.bmp", QByteArray()));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    ASSERT_NE(f->I1->picture(), nullptr);
    EXPECT_TRUE(forms->State.SourceCopy.isEmpty());
    EXPECT_EQ(forms->State.SourceCopy.width(), 0);
    EXPECT_TRUE(modeButtonsEnabled());
}

TEST_F(LoadTest, UpperCaseJpegExtensionLoadsInFullColour)
{
    const QString path = testsupport::writeTempFile("PHOTO.JPG", cjpegBytes(24, 16, {"-quality", "100"}));
    load(path);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
    ASSERT_NE(f->I1->picture(), nullptr);
    EXPECT_EQ(f->I1->picture()->kind(), PictureKind::Jpeg);
    ASSERT_EQ(forms->State.SourceCopy.width(), 24);
    const QRgb p = forms->State.SourceCopy.pixel(10, 8);
    EXPECT_NEAR(qRed(p), 0x80, 3);
    EXPECT_NEAR(qGreen(p), 0x40, 3);
    EXPECT_NEAR(qBlue(p), 0x20, 3);
    EXPECT_TRUE(modeButtonsEnabled());
}

TEST_F(LoadTest, JpegDataRefusedWhenDrawnKeepsThePictureAndTheNewSize)
{
    // A later scan of a progressive file with Ss > Se: the header reads, the data fails.
    QByteArray jpeg = cjpegBytes(32, 24, {"-progressive"});
    qsizetype sos = -1;
    for (int found = 0, i = 0; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == 0xDA && ++found == 2) {
            sos = i;
            break;
        }
    ASSERT_GT(sos, 0);
    const qsizetype spectral = sos + 5 + 2 * uchar(jpeg[sos + 4]);
    jpeg[spectral] = char(9);
    jpeg[spectral + 1] = char(3);

    forms->State.SourceCopy = testsupport::patternBitmap(5, 5);
    load(testsupport::writeTempFile("broken.jpg", jpeg));
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].startsWith("JPEG error #")) << errors.texts[0].toStdString();
    EXPECT_NE(f->I1->picture(), nullptr) << "the view holds the picture";
    EXPECT_EQ(forms->State.SourceCopy.width(), 32);
    EXPECT_EQ(forms->State.SourceCopy.height(), 24);
    EXPECT_FALSE(modeButtonsEnabled());
}
