#pragma once

#include "source/picture_format.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// Pieces of the parameterised reader tests: rows of files a reader refuses,
// the edits that make them, and the names gtest gives the rows.
namespace testsupport {

// A table row: a file a reader refuses, and the message it gives.
struct FailureCase {
    const char *name;
    QByteArray file;
    QString message;
};
void PrintTo(const FailureCase &c, std::ostream *os); // the name, not the bytes

// The message `reader` refuses `file` with, or "(no failure)".
QString messageOf(PictureReader reader, const QByteArray &file);

// Expects `reader` to refuse the row's file with the row's message.
void expectFailureCase(PictureReader reader, const FailureCase &c);

// `file` with the little-endian value at byte `at` replaced.
QByteArray withU32(QByteArray file, int at, std::uint32_t value);
QByteArray withU16(QByteArray file, int at, std::uint16_t value);

// The picture `reader` reads from `file` when it is of `kind` and `width` x
// `height`; null, with test failures saying what differs, otherwise.
std::unique_ptr<Picture> readAs(PictureReader reader, const QByteArray &file, PictureKind kind, int width, int height);

// The name generator of a table whose rows have a `name` gtest takes as it is.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

} // namespace testsupport
