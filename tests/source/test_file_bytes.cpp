// A picture file's bytes: mapped, released page by page, and a file that
// shrinks while mapped.
#include "source/file_bytes.h"

#include "core/failure.h"
#include "source/picture_loader.h"
#include "support/bmp_builder.h"
#include "support/hostile_files.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 4096);
    return bytes;
}

std::shared_ptr<const FileBytes> mapFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::shared_ptr<const FileBytes> file = FileBytes::map(fd, std::size_t(QFile(path).size()));
    ::close(fd); // the mapping stays
    return file;
}

QByteArray contents(const FileBytes &file)
{
    return QByteArray(reinterpret_cast<const char *>(file.bytes().data()), qsizetype(file.bytes().size()));
}

TEST(FileBytes, MappedBytesReadAsTheFileAlsoAfterTheirPagesAreReleased)
{
    const QByteArray bytes = pattern(300000);
    const std::shared_ptr<const FileBytes> file = mapFile(testsupport::writeTempFile("mapped.bin", bytes));
    ASSERT_TRUE(file && file->mapped());
    EXPECT_EQ(contents(*file), bytes);
    const struct {
        std::size_t from, to;
    } parts[] = {{0, 300000}, {1, 4095}, {5000, 200001}, {299999, 300000}, {0, 0}};
    for (const auto &p : parts) {
        file->release(file->bytes().subspan(p.from, p.to - p.from));
        EXPECT_EQ(contents(*file), bytes) << p.from << " - " << p.to;
    }
    EXPECT_FALSE(file->shrank());

    const std::shared_ptr<const FileBytes> owned = FileBytes::own(bytes);
    EXPECT_FALSE(owned->mapped());
    owned->release(owned->bytes());
    EXPECT_EQ(contents(*owned), bytes);
}

// What a picture keeps to draw later: the file being read where the bytes
// lie in it, else a copy of its own.
TEST(FileBytes, KeptBytesAreTheFileBeingReadElseACopy)
{
    const QByteArray bytes = pattern(20000);
    const std::shared_ptr<const FileBytes> file = mapFile(testsupport::writeTempFile("kept.bin", bytes));
    ASSERT_TRUE(file && file->mapped());
    const ReaderInput input(file->bytes(), file);
    const KeptFileBytes inFile = input.keep(file->bytes().subspan(10, 100));
    EXPECT_EQ(inFile.file, file);
    EXPECT_EQ(inFile.bytes.data(), file->bytes().data() + 10);
    EXPECT_EQ(inFile.bytes.size(), 100u);

    const KeptFileBytes copied = input.keep(testsupport::bytesOf(bytes));
    ASSERT_TRUE(copied.file);
    EXPECT_NE(copied.file, file);
    EXPECT_FALSE(copied.file->mapped());
    EXPECT_NE(copied.bytes.data(), reinterpret_cast<const std::uint8_t *>(bytes.constData()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(copied.bytes.data()), qsizetype(copied.bytes.size())), bytes);
}

TEST(FileBytes, AFileThatShrinksWhileMappedReadsZerosBeyondItsEnd)
{
    const QByteArray bytes = pattern(64 * 4096);
    const QString path = testsupport::writeTempFile("shrinking.bin", bytes);
    const std::shared_ptr<const FileBytes> file = mapFile(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->bytes()[100], std::uint8_t(bytes[100])); // page 0 in memory
    ASSERT_TRUE(QFile::resize(path, 3 * 4096 + 10));
    file->release(file->bytes()); // pages must come from the file again
    EXPECT_EQ(file->bytes()[100], std::uint8_t(bytes[100]));
    EXPECT_EQ(file->bytes()[3 * 4096 + 9], std::uint8_t(bytes[3 * 4096 + 9]));
    EXPECT_FALSE(file->shrank()) << "the last page is still the file's";
    EXPECT_EQ(file->bytes()[20 * 4096 + 5], 0) << "instead of SIGBUS";
    EXPECT_TRUE(file->shrank());
    EXPECT_EQ(file->bytes().back(), 0);
}

QByteArray largeJpeg()
{
    QImage image(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 3, x ^ y));
    return testsupport::cjpeg(image, {QStringLiteral("-quality"), QStringLiteral("100")});
}

// A JPEG picture decodes when first drawn, and a metafile plays its records
// at every drawing, from the file mapped at the load.
TEST(FileBytes, APictureWhoseFileShrankBeforeItsDrawingFails)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"shrinks.jpg", largeJpeg()},
        {"shrinks.emf", hostile::emfShapesAndTextPage(400, 40, 400)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 8 * 4096);
        const QString path = testsupport::writeTempFile(c.name, c.bytes);

        const std::unique_ptr<Picture> intact = loadPicture(path);
        Bitmap whole(intact->width(), intact->height());
        ASSERT_NO_THROW(intact->drawOnto(whole));

        const std::unique_ptr<Picture> picture = loadPicture(path);
        ASSERT_TRUE(QFile::resize(path, 4096));
        Bitmap target(picture->width(), picture->height());
        EXPECT_EQ(testsupport::failureOf([&] { picture->drawOnto(target); }), "Stream read error");

        // Written again whole, it loads and draws as before.
        testsupport::writeTempFile(c.name, c.bytes);
        Bitmap again(intact->width(), intact->height());
        loadPicture(path)->drawOnto(again);
        EXPECT_TRUE(again.image() == whole.image());
    }
}

// Each JPEG picture keeps its file mapped; past the loader's table of
// mappings the files are read into memory instead.
TEST(FileBytes, ManyPicturesAtOnceAllLoad)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QByteArray jpeg = testsupport::cjpeg(image, {});
    std::vector<std::unique_ptr<Picture>> pictures;
    for (int i = 0; i < 100; ++i)
        pictures.push_back(loadPicture(testsupport::writeTempFile(QStringLiteral("many%1.jpg").arg(i), jpeg)));
    Bitmap first(40, 30);
    pictures.front()->drawOnto(first);
    for (const auto &p : pictures) {
        Bitmap b(40, 30);
        p->drawOnto(b);
        ASSERT_TRUE(b.image() == first.image());
    }
}

} // namespace
