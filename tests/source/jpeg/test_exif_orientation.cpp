// JPEGs stand upright as their EXIF Orientation says: in the picture the
// loader gives (the window's view and copy) and in flatora-extract, whose
// --no-auto-orient keeps them as stored.
#include "source/jpeg/jpeg_picture.h"
#include "source/picture_loader.h"
#include "support/oriented_pictures.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::storedFor;

constexpr int kBlock = 16; // one MCU: solid blocks come back within rounding
constexpr int kTolerance = 3;

// The upright picture: 3 x 2 blocks of distinct colours, so that every
// turn and mirror tells.
QImage upright()
{
    const QRgb colours[6] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(40, 40, 220),
                             qRgb(230, 220, 40), qRgb(30, 210, 220), qRgb(120, 60, 20)};
    QImage image(3 * kBlock, 2 * kBlock, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[(y / kBlock) * 3 + x / kBlock]);
    return image;
}

// `image` as a JPEG whose APP1 segment holds an EXIF IFD 0 with Orientation.
QByteArray jpegWithOrientation(const QImage &image, int orientation, bool bigEndian)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 100));
    auto u16 = [&](QByteArray &b, int v) {
        if (bigEndian)
            b.append(char(v >> 8)).append(char(v & 0xff));
        else
            b.append(char(v & 0xff)).append(char(v >> 8));
    };
    auto u32 = [&](QByteArray &b, std::uint32_t v) {
        if (bigEndian) {
            u16(b, int(v >> 16));
            u16(b, int(v & 0xffff));
        } else {
            u16(b, int(v & 0xffff));
            u16(b, int(v >> 16));
        }
    };
    QByteArray tiff = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    u32(tiff, 8);
    u16(tiff, 1);                // one entry
    u16(tiff, 0x0112);           // Orientation
    u16(tiff, 3);                // SHORT
    u32(tiff, 1);                // one value
    u16(tiff, orientation);
    u16(tiff, 0);                // padding of the value field
    u32(tiff, 0);                // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    const int length = int(payload.size()) + 2;
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Whether every block's centre shows the colour of `expected` there.
::testing::AssertionResult sameBlocks(const QImage &shown, const QImage &expected)
{
    if (shown.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << shown.width() << "x" << shown.height() << ", want "
                                             << expected.width() << "x" << expected.height();
    for (int y = kBlock / 2; y < expected.height(); y += kBlock)
        for (int x = kBlock / 2; x < expected.width(); x += kBlock) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > kTolerance || std::abs(qGreen(a) - qGreen(b)) > kTolerance ||
                std::abs(qBlue(a) - qBlue(b)) > kTolerance)
                return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << std::hex << a << " for " << b;
        }
    return ::testing::AssertionSuccess();
}

QImage drawn(const Picture &picture)
{
    Bitmap target(picture.width(), picture.height());
    picture.drawOnto(target);
    return target.image();
}

// The command line program, built beside the tests.
QString extractProgram()
{
    return QStringLiteral(FLATORA_BINARY_DIR "/src/app/flatora-extract");
}

// The options of a run and the picture its points are taken on: the upright
// one by default, the stored one with --no-auto-orient.
struct OrientationCase {
    QStringList options;
    QImage truth;
};

std::vector<OrientationCase> orientationCases(const QImage &up, const QImage &stored)
{
    return {{{}, up}, {{"--no-auto-orient"}, stored}};
}

} // namespace

TEST(ExifOrientation, EachOrientationStandsUprightAndKeepsItsStoredFormOnRequest)
{
    const QImage up = upright();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "orientation " << orientation << (bigEndian ? ", MM" : ", II"));
            const QImage stored = storedFor(up, orientation);
            const QString path = testsupport::writeTempFile(QStringLiteral("o%1.jpg").arg(orientation),
                                                            jpegWithOrientation(stored, orientation, bigEndian));
            const std::unique_ptr<Picture> picture = loadPicture(path);
            EXPECT_EQ(QSize(picture->width(), picture->height()), up.size());
            EXPECT_TRUE(sameBlocks(drawn(*picture), up));
            EXPECT_TRUE(sameBlocks(picture->displayImage().convertToFormat(QImage::Format_RGB32), up));

            const std::unique_ptr<Picture> asStored = loadPicture(path);
            keepStoredOrientation(*asStored);
            EXPECT_EQ(QSize(asStored->width(), asStored->height()), stored.size());
            EXPECT_TRUE(sameBlocks(drawn(*asStored), stored));
        }
    }
    // Values outside 1 to 8 leave the picture as stored.
    for (const int odd : {0, 9, 300}) {
        const QString path = testsupport::writeTempFile(QStringLiteral("odd.jpg"), jpegWithOrientation(up, odd, false));
        EXPECT_TRUE(sameBlocks(drawn(*loadPicture(path)), up)) << odd;
    }
}

// flatora-extract takes its points on the upright picture, or on the stored
// one with --no-auto-orient.
TEST(ExifOrientation, TheCommandLineExtractsFromTheUprightPicture)
{
    const QImage up = upright();
    const QImage stored = storedFor(up, 6);
    const QString source = testsupport::writeTempFile("turned.jpg", jpegWithOrientation(stored, 6, false));
    const QString out = testsupport::tempDir() + "/turned-texture.bmp";
    const QString program = extractProgram();
    for (const OrientationCase &c : orientationCases(up, stored)) {
        QFile::remove(out);
        const QStringList corners{"0", "0", QString::number(c.truth.width()), QString::number(c.truth.height())};
        const testsupport::ProgramRun run =
            testsupport::runProgramCapturing(program, c.options + QStringList{"--mode", "rect", source, out} + corners);
        ASSERT_EQ(run.code, 0) << run.err;
        const QImage texture(out);
        ASSERT_FALSE(texture.isNull());
        EXPECT_EQ(texture.width(), c.truth.width()) << c.options.join(' ').toStdString();
        // The texture is a row shorter than the rectangle; its blocks are the truth's.
        EXPECT_TRUE(sameBlocks(texture.convertToFormat(QImage::Format_RGB32),
                               c.truth.copy(0, 0, texture.width(), texture.height())))
            << c.options.join(' ').toStdString();
    }
}

// A job list takes --no-auto-orient for every line, also where two jobs
// share their source's picture.
TEST(ExifOrientation, AJobListFollowsTheOrientationOption)
{
    const QImage up = upright();
    const QImage stored = storedFor(up, 8);
    const QString source = testsupport::writeTempFile("listed.jpg", jpegWithOrientation(stored, 8, true));
    const QString dir = testsupport::tempDir();
    const QString program = extractProgram();
    for (const OrientationCase &c : orientationCases(up, stored)) {
        const QString corners = QStringLiteral("0 0 %1 %2").arg(c.truth.width()).arg(c.truth.height());
        const QString list = testsupport::writeTempFile(
            "orient.jobs", QStringLiteral("rect %1 %2/a.bmp %3\nrect %1 %2/b.bmp %3\n").arg(source, dir, corners).toUtf8());
        const testsupport::ProgramRun run =
            testsupport::runProgramCapturing(program, c.options + QStringList{"--quiet", "--jobs", list});
        ASSERT_EQ(run.code, 0) << run.err << run.out;
        for (const char *name : {"/a.bmp", "/b.bmp"}) {
            const QImage texture(dir + name);
            ASSERT_FALSE(texture.isNull()) << name;
            EXPECT_EQ(texture.width(), c.truth.width()) << c.options.join(' ').toStdString();
            EXPECT_TRUE(sameBlocks(texture.convertToFormat(QImage::Format_RGB32),
                                   c.truth.copy(0, 0, texture.width(), texture.height())))
                << c.options.join(' ').toStdString() << name;
        }
    }
}
