#pragma once

// Shared pieces of the WMF and EMF reader tests: byte builders for records
// written by hand, and rendering a picture onto a known background.

#include "core/bitmap.h"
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
#include <set>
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

// Number of pixels of `bitmap` inside `area` that have `colour`.
inline int countColour(const Bitmap &bitmap, QRgb colour, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += bitmap.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// True when every pixel of `area` has `colour`.
inline bool allColour(const Bitmap &bitmap, QRgb colour, QRect area)
{
    return countColour(bitmap, colour, area) == area.width() * area.height();
}

// How many rows (or columns) of `area` have `colour` from end to end.
inline int fullLines(const Bitmap &bitmap, QRgb colour, QRect area, Qt::Orientation lines)
{
    int n = 0;
    if (lines == Qt::Horizontal) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            n += allColour(bitmap, colour, QRect(area.left(), y, area.width(), 1)) ? 1 : 0;
    } else {
        for (int x = area.left(); x <= area.right(); ++x)
            n += allColour(bitmap, colour, QRect(x, area.top(), 1, area.height())) ? 1 : 0;
    }
    return n;
}

// How many of the 8 diagonals repeating every 8 pixels hold the pixels of
// `area` that have `colour`: falling ones run x - y, rising ones x + y.
inline int diagonalFamilies(const Bitmap &bitmap, QRgb colour, QRect area, bool falling)
{
    std::set<int> families;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (bitmap.pixel(x, y) == colour)
                families.insert(((falling ? x - y : x + y) % 8 + 8) % 8);
    return int(families.size());
}

// One expectation on a drawn picture, as a row of a table of cases.
struct PixelCheck {
    enum Kind { At, Near, All, Only, CountIs, CountAbove, CountBelow, FullRows, FullColumns, Falling, Rising };
    Kind kind;
    QRect area;
    QRgb colour;
    int count = 0;   // of pixels or lines; the tolerance of Near
    QRgb other = 0;  // the second colour of Only
};

// The pixel at (x, y) has `colour`.
inline PixelCheck at(int x, int y, QRgb colour)
{
    return {PixelCheck::At, QRect(x, y, 1, 1), colour};
}
// The red, green and blue of the pixel at (x, y) are each within
// `tolerance` of those of `colour` (0: the same colour but for alpha).
inline PixelCheck near(int x, int y, QRgb colour, int tolerance)
{
    return {PixelCheck::Near, QRect(x, y, 1, 1), colour, tolerance};
}
// Every pixel of `area` has `colour`.
inline PixelCheck all(QRect area, QRgb colour)
{
    return {PixelCheck::All, area, colour};
}
// Every pixel of `area` has `colour` or `other`.
inline PixelCheck only(QRect area, QRgb colour, QRgb other)
{
    return {PixelCheck::Only, area, colour, 0, other};
}
template <PixelCheck::Kind kind>
PixelCheck counted(QRect area, QRgb colour, int count)
{
    return {kind, area, colour, count};
}
// Exactly, more than or fewer than `count` pixels of `area` have `colour`.
inline constexpr auto countIs = counted<PixelCheck::CountIs>;
inline constexpr auto countAbove = counted<PixelCheck::CountAbove>;
inline constexpr auto countBelow = counted<PixelCheck::CountBelow>;
// Exactly `count` rows (columns) of `area` have `colour` from end to end.
inline constexpr auto fullRows = counted<PixelCheck::FullRows>;
inline constexpr auto fullColumns = counted<PixelCheck::FullColumns>;
// The pixels of `area` that have `colour` lie on `count` of the falling
// (rising) diagonals that repeat every 8 pixels.
inline constexpr auto fallingDiagonals = counted<PixelCheck::Falling>;
inline constexpr auto risingDiagonals = counted<PixelCheck::Rising>;
// `area` has `colour` and nothing else of `within` has it.
inline std::vector<PixelCheck> filledExactly(QRect area, QRgb colour, QRect within = QRect(0, 0, 96, 96))
{
    return {all(area, colour), countIs(within, colour, area.width() * area.height())};
}

inline void expectCheck(const Bitmap &b, const PixelCheck &c)
{
    const QRect &a = c.area;
    const auto where = [&] {
        return std::to_string(a.x()) + ", " + std::to_string(a.y()) + " " + std::to_string(a.width()) + " x " +
               std::to_string(a.height());
    };
    switch (c.kind) {
    case PixelCheck::At:
        EXPECT_EQ(b.pixel(a.x(), a.y()), c.colour) << "at " << where();
        break;
    case PixelCheck::Near: {
        const QRgb p = b.pixel(a.x(), a.y());
        EXPECT_NEAR(qRed(p), qRed(c.colour), c.count) << "red at " << where();
        EXPECT_NEAR(qGreen(p), qGreen(c.colour), c.count) << "green at " << where();
        EXPECT_NEAR(qBlue(p), qBlue(c.colour), c.count) << "blue at " << where();
        break;
    }
    case PixelCheck::All:
        EXPECT_TRUE(allColour(b, c.colour, a)) << "all of " << where();
        break;
    case PixelCheck::Only:
        EXPECT_EQ(countColour(b, c.colour, a) + countColour(b, c.other, a), a.width() * a.height())
            << "two colours only in " << where();
        break;
    case PixelCheck::CountIs:
        EXPECT_EQ(countColour(b, c.colour, a), c.count) << "in " << where();
        break;
    case PixelCheck::CountAbove:
        EXPECT_GT(countColour(b, c.colour, a), c.count) << "in " << where();
        break;
    case PixelCheck::CountBelow:
        EXPECT_LT(countColour(b, c.colour, a), c.count) << "in " << where();
        break;
    case PixelCheck::FullRows:
    case PixelCheck::FullColumns:
        EXPECT_EQ(fullLines(b, c.colour, a, c.kind == PixelCheck::FullRows ? Qt::Horizontal : Qt::Vertical), c.count)
            << "lines in " << where();
        break;
    case PixelCheck::Falling:
    case PixelCheck::Rising:
        EXPECT_EQ(diagonalFamilies(b, c.colour, a, c.kind == PixelCheck::Falling), c.count)
            << "diagonals in " << where();
        break;
    }
}

// A row's gtest name from its phrase: "stock null brush" gives
// StockNullBrush, a name in one word already stays as it is.
inline std::string caseName(std::string_view phrase)
{
    std::string name;
    bool wordStart = true;
    for (const char ch : phrase) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(ch)) != 0;
        if (alnum)
            name += wordStart ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
        wordStart = !alnum;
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
