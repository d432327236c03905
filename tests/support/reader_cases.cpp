#include "support/reader_cases.h"

#include "support/picture_checks.h"
#include "support/test_support.h"

namespace testsupport {

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

QString messageOf(PictureReader reader, const QByteArray &file)
{
    return failureOf([&] { reader(bytesOf(file)); });
}

void expectFailureCase(PictureReader reader, const FailureCase &c)
{
    EXPECT_EQ(messageOf(reader, c.file).toStdString(), c.message.toStdString());
}

QByteArray withU32(QByteArray file, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = char(value >> (8 * i));
    return file;
}

QByteArray withU16(QByteArray file, int at, std::uint16_t value)
{
    file[at] = char(value);
    file[at + 1] = char(value >> 8);
    return file;
}

std::unique_ptr<Picture> readAs(PictureReader reader, const QByteArray &file, PictureKind kind, int width, int height)
{
    std::unique_ptr<Picture> picture = readAccepted(reader, file);
    if (!picture)
        return nullptr;
    EXPECT_EQ(picture->kind(), kind);
    EXPECT_EQ(picture->width(), width);
    EXPECT_EQ(picture->height(), height);
    if (picture->kind() != kind || picture->width() != width || picture->height() != height)
        return nullptr;
    return picture;
}

} // namespace testsupport
