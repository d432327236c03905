#pragma once

// Shared pieces of the WMF and EMF reader tests: byte builders for records
// written by hand, rendering a picture onto a known background, and the rows
// of the tables of cases.

#include "core/bitmap.h"
#include "source/metafile/metafile_pixel_checks.h"
#include "source/picture.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace metafixture {

inline constexpr QRgb kBackground = 0xff123456;
inline constexpr QRgb kRed = 0xffff0000;
inline constexpr QRgb kGreen = 0xff00ff00;
inline constexpr QRgb kBlue = 0xff0000ff;
inline constexpr QRgb kWhite = 0xffffffff;
inline constexpr QRgb kBlack = 0xff000000;

// Little-endian bytes, for records written field by field.
class Bytes {
public:
    Bytes &u8(std::uint8_t v)
    {
        data_.push_back(v);
        return *this;
    }
    Bytes &u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
    Bytes &i16(std::int16_t v) { return u16(std::uint16_t(v)); }
    Bytes &u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
    Bytes &i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    Bytes &f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes &colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return u8(r).u8(g).u8(b).u8(0); }
    Bytes &raw(std::span<const std::uint8_t> bytes)
    {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes &zeros(std::size_t count)
    {
        data_.insert(data_.end(), count, 0);
        return *this;
    }

    std::size_t size() const { return data_.size(); }
    const std::vector<std::uint8_t> &data() const { return data_; }
    std::vector<std::uint8_t> &data() { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// A bottom-up 24-bit BITMAPINFOHEADER DIB of `width` x `height` pixels with
// colours given top row first; `info` gets the header, `bits` the rows.
inline void dib24(int width, int height, std::initializer_list<QRgb> topDown, Bytes &info, Bytes &bits)
{
    const std::vector<QRgb> pixels(topDown);
    const int stride = (width * 3 + 3) / 4 * 4;
    info.u32(40).i32(width).i32(height).u16(1).u16(24).u32(0).u32(std::uint32_t(stride * height)).i32(3780)
        .i32(3780).u32(0).u32(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = pixels[std::size_t(y * width + x)];
            bits.u8(std::uint8_t(qBlue(p))).u8(std::uint8_t(qGreen(p))).u8(std::uint8_t(qRed(p)));
        }
        bits.zeros(std::size_t(stride - width * 3));
    }
}

// Writes `value` over the `size` (2 or 4) little-endian bytes at `offset`.
inline void patchLe(std::vector<std::uint8_t> &bytes, std::size_t offset, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.at(offset + std::size_t(i)) = std::uint8_t(value >> (8 * i));
}

// A field of a finished file that a maker overwrites, for headers that lie.
struct Patch {
    std::size_t offset;
    std::uint32_t value;
    int size;
};

// With FLATORA_METAFILE_SEEDS set to a folder, every fixture a test reads is
// also written there (the fuzz targets' seed corpora come from these).
inline void keepAsSeed(const std::vector<std::uint8_t> &bytes, const char *extension)
{
    constexpr std::size_t kMaxSeedBytes = 64 * 1024;
    static int count = 0;
    const QByteArray folder = qgetenv("FLATORA_METAFILE_SEEDS");
    if (folder.isEmpty() || bytes.size() > kMaxSeedBytes)
        return;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have slashes in their names: not in a file name.
    const QString name =
        QString::fromLatin1(test->test_suite_name()).append('.').append(QLatin1String(test->name())).replace('/', '-');
    QFile file(QString::fromLocal8Bit(folder) +
               QStringLiteral("/%1-%2.%3").arg(name).arg(count++).arg(QLatin1String(extension)));
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Draws `picture` onto a bitmap of its size filled with kBackground.
inline Bitmap render(const Picture &picture)
{
    Bitmap target(picture.width(), picture.height());
    target.fill(kBackground);
    picture.drawOnto(target);
    return target;
}

// A row's gtest name from its phrase: "stock null brush" gives
// StockNullBrush, "the box's R2_NOP" TheBoxsR2_NOP; a name in one word
// already stays as it is.
inline std::string caseName(std::string_view phrase)
{
    std::string name;
    bool wordStart = true;
    for (const char ch : phrase) {
        if (ch == '\'')
            continue;
        const bool kept = std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_';
        if (kept)
            name += wordStart ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
        wordStart = !kept;
    }
    return name;
}

// The name generator of a table whose rows have a `name`.
struct PhraseName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return caseName(info.param.name);
    }
};

// A table row: records a maker (`Maker`: an Emf or a Wmf) writes, and what
// the picture they give shows when drawn on the background, with the size
// it has where that is part of the case.
template <typename Maker>
struct FigureCase {
    const char *name;
    std::function<void(Maker &)> records;
    std::vector<PixelCheck> checks;
    std::optional<QSize> size = std::nullopt;
};

template <typename Maker>
void PrintTo(const FigureCase<Maker> &c, std::ostream *os)
{
    *os << c.name;
}

// Every picture a maker's records give is a metafile of the maker's kind,
// without a surface, whose display image is there when it has an area.
template <typename Maker>
void expectFigureCase(const FigureCase<Maker> &c)
{
    Maker maker;
    c.records(maker);
    const std::unique_ptr<Picture> picture = maker.read();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->kind(), Maker::kKind);
    EXPECT_EQ(picture->surface(), nullptr);
    if (c.size) {
        ASSERT_EQ(picture->width(), c.size->width());
        ASSERT_EQ(picture->height(), c.size->height());
    }
    EXPECT_EQ(picture->displayImage().isNull(), picture->width() == 0 || picture->height() == 0);
    const Bitmap drawn = render(*picture);
    for (const PixelCheck &check : c.checks)
        expectCheck(drawn, check);
}

template <typename Maker>
class FigureTest : public ::testing::TestWithParam<FigureCase<Maker>> {};

// A row of a file that goes wrong after `start`, the red box (10,10)-(30,20):
// a record of `type` whose size field says `size`, in the maker's units,
// where it does not fit its file. What came before it plays, nothing after.
template <typename Maker, typename Type>
FigureCase<Maker> badlyFramed(const char *name, const Maker &start, Type type, const Bytes &params, std::uint32_t size)
{
    return {name,
            [=](Maker &m) {
                m = start;
                m.raw(type, params, size);
                m.brush(kGreen).rect(70, 70, 80, 80);
            },
            {at(15, 15, kRed), at(50, 50, kBackground), at(75, 75, kBackground)}};
}

// A table row: bytes a reader refuses, and the message it gives.
struct MessageCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
    ::testing::Matcher<std::string> message;
};

inline void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.name;
}

template <typename Reader>
void expectMessageCase(Reader read, const MessageCase &c, const char *extension)
{
    keepAsSeed(c.bytes, extension);
    EXPECT_THAT(testsupport::failureOf([&] { read(std::span<const std::uint8_t>(c.bytes)); }).toStdString(),
                c.message);
}

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

} // namespace metafixture
