#pragma once

// Shared pieces of the WMF and EMF reader tests: byte builders for records
// written by hand, and rendering a picture onto a known background.

#include "core/bitmap.h"
#include "source/picture.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QRgb>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace metafixture {

inline constexpr QRgb kBackground = 0xff123456;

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

// With FLATORA_METAFILE_SEEDS set to a folder, every fixture a test reads is
// also written there (the fuzz targets' seed corpora come from these).
inline void keepAsSeed(const std::vector<std::uint8_t> &bytes, const char *extension)
{
    constexpr std::size_t kMaxSeedBytes = 64 * 1024;
    static int count = 0;
    const QByteArray folder = qgetenv("FLATORA_METAFILE_SEEDS");
    if (folder.isEmpty() || bytes.size() > kMaxSeedBytes)
        return;
    QFile file(QString::fromLocal8Bit(folder) + QStringLiteral("/%1-%2.%3").arg(QString::fromLatin1(
        ::testing::UnitTest::GetInstance()->current_test_info()->name())).arg(count++).arg(QLatin1String(extension)));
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

// One expectation on a drawn picture, as a row of a table of cases.
struct PixelCheck {
    enum Kind { At, All, CountIs, CountAbove };
    Kind kind;
    QRect area;
    QRgb colour;
    int count = 0;
};

// The pixel at (x, y) has `colour`.
inline PixelCheck at(int x, int y, QRgb colour)
{
    return {PixelCheck::At, QRect(x, y, 1, 1), colour};
}
// Every pixel of `area` has `colour`.
inline PixelCheck all(QRect area, QRgb colour)
{
    return {PixelCheck::All, area, colour};
}
// Exactly, or more than, `count` pixels of `area` have `colour`.
inline PixelCheck countIs(QRect area, QRgb colour, int count)
{
    return {PixelCheck::CountIs, area, colour, count};
}
inline PixelCheck countAbove(QRect area, QRgb colour, int count)
{
    return {PixelCheck::CountAbove, area, colour, count};
}

inline void expectChecks(const Bitmap &b, const std::vector<PixelCheck> &checks)
{
    for (const PixelCheck &c : checks) {
        const QRect &a = c.area;
        switch (c.kind) {
        case PixelCheck::At:
            EXPECT_EQ(b.pixel(a.x(), a.y()), c.colour) << "at " << a.x() << ", " << a.y();
            break;
        case PixelCheck::All:
            EXPECT_TRUE(allColour(b, c.colour, a)) << "all of " << a.x() << ", " << a.y() << " " << a.width() << " x "
                                                   << a.height();
            break;
        case PixelCheck::CountIs:
            EXPECT_EQ(countColour(b, c.colour, a), c.count) << "in " << a.x() << ", " << a.y();
            break;
        case PixelCheck::CountAbove:
            EXPECT_GT(countColour(b, c.colour, a), c.count) << "in " << a.x() << ", " << a.y();
            break;
        }
    }
}

// A table row: records a maker (`Maker`: an Emf or a Wmf) writes, and what
// the picture they give shows when drawn on the background.
template <typename Maker>
struct FigureCase {
    const char *name;
    std::function<void(Maker &)> records;
    std::vector<PixelCheck> checks;
};

template <typename Maker>
void expectFigureCases(const std::vector<FigureCase<Maker>> &cases)
{
    for (const FigureCase<Maker> &c : cases) {
        SCOPED_TRACE(c.name);
        Maker maker;
        c.records(maker);
        expectChecks(maker.draw(), c.checks);
    }
}

} // namespace metafixture
