// The picture loader: kinds by extension, opening and reading the file.
#include "source/picture_loader.h"

#include "core/failure.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using testsupport::tempDir;
using testsupport::writeTempFile;

QString failureOf(const QString &path)
{
    return testsupport::failureOf([&] { loadPicture(path); });
}

// A small real JPEG, made by Qt's own writer so that this test does not
// depend on the reader under test to make its input.
QByteArray smallJpeg()
{
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return bytes;
}

TEST(PictureLoader, ExtensionIsTheFileNamesLastPart)
{
    const struct {
        const char *path;
        const char *extension;
    } cases[] = {
        {"photo.jpg", "jpg"},
        {"/a/b/PHOTO.JPG", "JPG"},
        {"archive.tar.gz", "gz"},
        {"/some/dir.with.dot/name", ""},
        {"dir.with.dot/name", ""},
        {"photo.", ""},
        {"photo", ""},
        {".jpg", "jpg"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pictureExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension)) << c.path;
}

TEST(PictureLoader, UnknownExtensionsFailBeforeTheFileIsOpened)
{
    const struct {
        const char *name;
        const char *message;
    } cases[] = {
        {"photo.RLE", "Unknown picture file extension (.RLE)"},
        {"photo.jpe", "Unknown picture file extension (.jpe)"},
        {"photo.png", "Unknown picture file extension (.png)"},
        {"photo", "Unknown picture file extension (.)"},
        {"photo.", "Unknown picture file extension (.)"},
        {"dir.with.dot/name", "Unknown picture file extension (.)"},
    };
    for (const auto &c : cases) {
        // Real JPEG content: the content plays no part in the choice.
        const QString path = writeTempFile(QString::fromUtf8(c.name), smallJpeg());
        ASSERT_FALSE(path.isEmpty()) << c.name;
        EXPECT_EQ(failureOf(path), QString::fromUtf8(c.message)) << c.name;
    }
    EXPECT_EQ(failureOf(QString()), QStringLiteral("Unknown picture file extension (.)"));
    EXPECT_EQ(failureOf(tempDir() + QStringLiteral("/missing.txt")),
              QStringLiteral("Unknown picture file extension (.txt)"));
}

TEST(PictureLoader, JpegExtensionsInAnyCaseLoadJpegs)
{
    for (const char *name : {"PHOTO.JPG", "photo.jpeg", "Photo.JpEg", ".jpg"}) {
        const QString path = writeTempFile(QStringLiteral("jpegs/") + QString::fromUtf8(name), smallJpeg());
        std::unique_ptr<Picture> picture;
        ASSERT_NO_THROW(picture = loadPicture(path)) << name;
        EXPECT_EQ(picture->kind(), PictureKind::Jpeg) << name;
        EXPECT_EQ(picture->width(), 12);
        EXPECT_EQ(picture->height(), 7);
    }
}

TEST(PictureLoader, FilesThatCannotBeOpenedNameTheirFullPath)
{
    const QString missing = tempDir() + QStringLiteral("/gone/photo.jpg");
    EXPECT_EQ(failureOf(missing), QStringLiteral("Cannot open file ") + missing);

    const QString folder = tempDir() + QStringLiteral("/folder.bmp");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(failureOf(folder), QStringLiteral("Cannot open file ") + folder);

    if (geteuid() != 0) { // root reads anything
        const QString locked = writeTempFile(QStringLiteral("locked.jpg"), smallJpeg());
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        EXPECT_EQ(failureOf(locked), QStringLiteral("Cannot open file ") + locked);
    }
}

// What is not a regular file is refused before anything is read, and at once:
// a FIFO without a writer, as a plain open would block until one comes.
TEST(PictureLoader, SourcesThatAreNotRegularFilesAreRefusedAtOnce)
{
    const QString fifo = testsupport::makeFifo(QStringLiteral("kinds/pipe.bmp"));
    const QString device = tempDir() + QStringLiteral("/kinds/zero.jpg"); // reads never end
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString socketPath = QStringLiteral("/tmp/flatora-%1.bmp").arg(getpid());
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
    ::unlink(address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(sock, 1), 0);

    for (const QString &path : {fifo, device, socketPath}) {
        auto load = std::async(std::launch::async, [&] { return failureOf(path); });
        if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            testsupport::releaseFifoReader(fifo); // unblock the open so that the test can end
        EXPECT_EQ(load.get(), QStringLiteral("Cannot open file ") + path);
    }
    close(sock);
    ::unlink(address.sun_path);
}

TEST(PictureLoader, FilesBeyondTheSizeLimitAreNotRead)
{
    const QString path = tempDir() + QStringLiteral("/huge.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize((qint64(1) << 30) + 1)); // sparse: takes no disk
    file.close();
    const QString message = failureOf(path);
    EXPECT_TRUE(message.startsWith(QStringLiteral("File ") + path + QStringLiteral(" is too large")))
        << message.toStdString();
    QFile::remove(path);
}

TEST(PictureLoader, FilesThatReportNoSizeAreReadToTheirEnd)
{
    const QString proc = QStringLiteral("/proc/self/status"); // text, size 0 by stat
    if (!QFile::exists(proc))
        GTEST_SKIP() << "no /proc";
    const QString link = tempDir() + QStringLiteral("/status.bmp");
    ASSERT_TRUE(QFile::link(proc, link));
    // Read as empty it would load as an empty bitmap.
    EXPECT_EQ(failureOf(link), QStringLiteral("Bitmap image is not valid"));
}

// Text under each known extension reaches that kind's reader, whose
// message comes through unchanged.
TEST(PictureLoader, EachExtensionReachesItsReader)
{
    const QByteArray text = QByteArray("Not a picture at all, only a few hundred bytes of text. ").repeated(6);
    const struct {
        const char *name;
        const char *message;
    } cases[] = {
        {"picture.bmp", "Bitmap image is not valid"},
        {"picture.ICO", "Icon image is not valid"},
        {"picture.wmf", "Metafile is not valid"},
        {"picture.Emf", "Metafile is not valid"},
        {"picture.jpg", "JPEG error #"}, // the decoder's number follows
    };
    for (const auto &c : cases) {
        const QString message = failureOf(writeTempFile(QStringLiteral("text/") + QString::fromUtf8(c.name), text));
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << c.name << ": " << message.toStdString();
    }
}

// 2 x 1 pixels, 24 bits, bottom-up: the smallest common BMP.
QByteArray twoPixelBmp()
{
    QByteArray b;
    const auto u16 = [&b](int v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto u32 = [&](int v) { u16(v & 0xffff), u16((v >> 16) & 0xffff); };
    b.append("BM");
    u32(62), u16(0), u16(0), u32(54);           // file header: size, reserved, pixel offset
    u32(40), u32(2), u32(1), u16(1), u16(24);   // info header: size, width, height, planes, bits
    u32(0), u32(8), u32(2835), u32(2835), u32(0), u32(0);
    b.append("\x30\x20\x10\xff\xee\xdd\x00\x00", 8); // BGR BGR, padding
    return b;
}

TEST(PictureLoader, BitmapFilesLoadAsBitmapPictures)
{
    std::unique_ptr<Picture> picture;
    ASSERT_NO_THROW(picture = loadPicture(writeTempFile(QStringLiteral("two.BMP"), twoPixelBmp())));
    EXPECT_EQ(picture->kind(), PictureKind::Bitmap);
    ASSERT_EQ(picture->width(), 2);
    ASSERT_EQ(picture->height(), 1);
    Bitmap target(2, 1);
    picture->drawOnto(target);
    EXPECT_EQ(target.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(target.pixel(1, 0), qRgb(0xdd, 0xee, 0xff));

    // An empty file is read (zero bytes, no read error) and the bitmap
    // reader makes an empty picture of it.
    ASSERT_NO_THROW(picture = loadPicture(writeTempFile(QStringLiteral("empty.bmp"), QByteArray())));
    EXPECT_EQ(picture->width(), 0);
    EXPECT_EQ(picture->height(), 0);
}

} // namespace
