// The Windows icon reader: DIB entries with their AND mask or alpha, PNG
// entries, the choice of the entry shown, icons written by ImageMagick, and a
// table of malformed files.
#include "core/failure.h"
#include "source/icon/ico_reader.h"
#include "support/bmp_builder.h"
#include "support/hostile_files.h"
#include "support/imagemagick_reference.h"
#include "support/picture_checks.h"
#include "support/reader_cases.h"
#include "support/regression_files.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QtEndian>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>

#include <ostream>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr QRgb K = 0xff000000, W = 0xffffffff, R = 0xffff0000, G = 0xff00ff00, B = 0xff0000ff;
constexpr QRgb M = 0xffff00ff; // the target's colour where the icon is transparent

const char *const kNotValid = "Icon image is not valid";
const char *const kReadError = "Stream read error";

std::unique_ptr<Picture> readIcon(const QByteArray &bytes)
{
    return readIconPicture(bytesOf(bytes));
}

// The icon drawn over a magenta bitmap of its own size, row by row.
std::vector<QRgb> drawnOverMagenta(const Picture &picture)
{
    Bitmap target(picture.width(), picture.height());
    target.fill(M);
    picture.drawOnto(target);
    return pixelList(target);
}

// A DIB entry: the colour rows given (stored as given), its height doubled
// for the AND mask that follows.
QByteArray dibEntry(int width, int height, int bits, QByteArray colourRows, QByteArray mask,
                    std::vector<QRgb> palette = {})
{
    DibLayout s;
    s.width = width;
    s.height = 2 * height;
    s.bitCount = std::uint16_t(bits);
    // The pixels follow the colour table, so it gives its true length.
    s.coloursUsed = palette.size() < (std::size_t(1) << bits) ? std::uint32_t(palette.size()) : 0;
    s.palette = std::move(palette);
    s.pixels = colourRows + mask;
    return dibBytes(s);
}

// A one-row entry of 16-bit pixels with four bit masks (red, green, blue,
// alpha) after its 40-byte header, and an AND mask that hides nothing.
QByteArray bitFields16Entry(std::array<std::uint32_t, 4> masks, const std::vector<std::uint16_t> &pixels)
{
    DibLayout s;
    s.width = int(pixels.size());
    s.height = 2;
    s.bitCount = 16;
    s.compression = kBiAlphaBitFields;
    s.masks = masks;
    s.masksAfterHeader = 4;
    QByteArray row;
    for (const std::uint16_t p : pixels)
        row.append(char(p & 0xff)).append(char(p >> 8));
    s.pixels = padRows({row}) + andMaskRows({std::string(pixels.size(), '0').c_str()}, int(pixels.size()));
    return dibBytes(s);
}

// 32-bit rows (blue, green, red, alpha) from the top, stored bottom-up.
QByteArray bgraRows(const std::vector<QRgb> &argb, int width)
{
    QByteArray out;
    const int height = int(argb.size()) / width;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = argb[std::size_t(y) * width + x];
            out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(qAlpha(c)));
        }
    return out;
}

QByteArray pngOf(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `png` with one more chunk right after IHDR (its CRC is not checked here:
// the chunk is dropped before decoding, or refused first).
QByteArray withChunkAfterHeader(const QByteArray &png, const char *type, std::uint32_t length, QByteArray data)
{
    QByteArray chunk;
    for (int i = 3; i >= 0; --i)
        chunk.append(char(length >> (8 * i)));
    chunk.append(type, 4).append(data).append(QByteArray(4, '\0'));
    return png.left(8 + 25) + chunk + png.mid(8 + 25);
}

IconEntryLayout entry(int width, int height, QByteArray data, int bits = 32)
{
    IconEntryLayout e;
    e.width = std::uint8_t(width);
    e.height = std::uint8_t(height);
    e.bitCount = std::uint16_t(bits);
    e.data = std::move(data);
    return e;
}

// A 2 x 2 opaque 24-bit entry of one colour with no masked pixel.
QByteArray plainEntry(QRgb colour, int width = 2, int height = 2)
{
    return dibEntry(width, height, 24, bgrRows(std::vector<QRgb>(std::size_t(width) * height, colour), width),
                    andMaskRows(std::vector<const char *>(std::size_t(height), ""), width));
}

// ---------------------------------------------------------------------------

struct IconCase {
    const char *name;
    QByteArray file;
    int width;
    int height;
    std::vector<QRgb> expected; // drawn over magenta
};
void PrintTo(const IconCase &c, std::ostream *os) { *os << c.name; } // the name, not the bytes

std::vector<IconCase> iconCases()
{
    std::vector<IconCase> c;
    c.push_back({"bgr24_and_mask_odd_width",
                 iconFile({entry(3, 2, dibEntry(3, 2, 24, bgrRows({R, G, B, W, K, R}, 3), andMaskRows({"010", "100"}, 3)), 24)}),
                 3, 2, {R, M, B, M, K, R}});
    c.push_back({"bgra32_alpha_used_mask_ignored",
                 iconFile({entry(2, 1, dibEntry(2, 1, 32, bgraRows({0xffff0000, 0x000000ff}, 2), andMaskRows({"11"}, 2)))}),
                 2, 1, {R, M}});
    c.push_back({"bgra32_alpha_all_zero_uses_mask",
                 iconFile({entry(2, 1, dibEntry(2, 1, 32, bgraRows({0x00ff0000, 0x0000ff00}, 2), andMaskRows({"01"}, 2)))}),
                 2, 1, {R, M}});
    // 4-bit channels; an alpha mask that shares bits with a colour is no
    // alpha, and the AND mask decides.
    c.push_back({"bitfields16_alpha_used",
                 iconFile({entry(2, 1, bitFields16Entry({0x0f00, 0x00f0, 0x000f, 0xf000}, {0x0f00, 0xff00}), 16)}),
                 2, 1, {M, R}});
    c.push_back({"bitfields16_alpha_on_red_dropped",
                 iconFile({entry(2, 1, bitFields16Entry({0x0f00, 0x00f0, 0x000f, 0x0f00}, {0x00f0, 0x0f00}), 16)}),
                 2, 1, {G, R}});
    c.push_back({"bitfields16_alpha_on_green_dropped",
                 iconFile({entry(2, 1, bitFields16Entry({0x0f00, 0x00f0, 0x000f, 0x00f0}, {0x0f00, 0x00f0}), 16)}),
                 2, 1, {R, G}});
    c.push_back({"bitfields16_alpha_on_blue_dropped",
                 iconFile({entry(2, 1, bitFields16Entry({0x0f00, 0x00f0, 0x000f, 0x000f}, {0x0f00, 0x000f}), 16)}),
                 2, 1, {R, B}});
    c.push_back({"indexed8_with_mask",
                 iconFile({entry(2, 2, dibEntry(2, 2, 8, padRows({raw({2, 1}), raw({0, 1})}), andMaskRows({"00", "10"}, 2),
                                                  {K, R, G}), 8)}),
                 2, 2, {K, R, M, R}});
    c.push_back({"indexed4_with_mask",
                 iconFile({entry(3, 1, dibEntry(3, 1, 4, padRows({raw({0x12, 0x00})}), andMaskRows({"001"}, 3), {K, R, G}), 4)}),
                 3, 1, {R, G, M}});
    c.push_back({"indexed1_with_mask",
                 iconFile({entry(4, 1, dibEntry(4, 1, 1, padRows({raw({0x50})}), andMaskRows({"1000"}, 4), {K, W}), 1)}),
                 4, 1, {M, W, K, W}});
    c.push_back({"and_mask_cut_short_stays_opaque",
                 iconFile({entry(1, 2, dibEntry(1, 2, 24, bgrRows({R, G}, 1), andMaskRows({"1", "1"}, 1).left(4)), 24)}),
                 1, 2, {R, M}});
    c.push_back({"and_mask_missing_stays_opaque",
                 iconFile({entry(1, 2, dibEntry(1, 2, 24, bgrRows({R, G}, 1), {}), 24)}), 1, 2, {R, G}});
    c.push_back({"dib_height_not_doubled", [] {
                     DibLayout s;
                     s.width = 1;
                     s.height = 2; // the directory says 2 as well: no mask counted in
                     s.pixels = bgrRows({R, G}, 1);
                     return iconFile({entry(1, 2, dibBytes(s), 24)});
                 }(), 1, 2, {R, G}});
    c.push_back({"png_entry", iconFile({entry(3, 2, pngOf(3, 2, 0xff0000ff))}), 3, 2, std::vector<QRgb>(6, B)});
    c.push_back({"png_entry_transparent", iconFile({entry(2, 1, pngOf(2, 1, 0x00ff0000))}), 2, 1, {M, M}});
    c.push_back({"png_entry_256_as_zero_byte", iconFile({entry(0, 0, pngOf(256, 256, 0xff00ff00))}), 256, 256,
                 std::vector<QRgb>(256 * 256, G)});
    c.push_back({"png_entry_ancillary_chunks_dropped",
                 iconFile({entry(2, 1, withChunkAfterHeader(pngOf(2, 1, 0xff00ff00), "tEXt", 7, "Comment"))}), 2, 1,
                 {G, G}});
    c.push_back({"png_entry_bytes_after_end_ignored", iconFile({entry(1, 1, pngOf(1, 1, 0xffff0000) + "trailing")}),
                 1, 1, {R}});
    c.push_back({"cursor_read_as_icon", iconFile({entry(2, 2, plainEntry(G))}, 2), 2, 2, std::vector<QRgb>(4, G)});

    // Which entry is shown: the largest, then the deepest, then the first.
    c.push_back({"largest_entry_shown",
                 iconFile({entry(1, 1, plainEntry(R, 1, 1)), entry(3, 1, plainEntry(G, 3, 1)), entry(2, 1, plainEntry(B, 2, 1))}),
                 3, 1, {G, G, G}});
    c.push_back({"area_not_width_decides",
                 iconFile({entry(4, 1, plainEntry(R, 4, 1)), entry(2, 3, plainEntry(G, 2, 3))}), 2, 3,
                 std::vector<QRgb>(6, G)});
    c.push_back({"deepest_of_equal_size_shown",
                 iconFile({entry(1, 1, dibEntry(1, 1, 8, padRows({raw({0})}), andMaskRows({"0"}, 1), {R}), 8),
                           entry(1, 1, dibEntry(1, 1, 32, bgraRows({B}, 1), andMaskRows({"0"}, 1))),
                           entry(1, 1, plainEntry(G, 1, 1), 24)}),
                 1, 1, {B}});
    c.push_back({"first_of_equals_shown",
                 iconFile({entry(1, 1, plainEntry(R, 1, 1)), entry(1, 1, plainEntry(G, 1, 1))}), 1, 1, {R}});
    c.push_back({"png_and_dib_largest_wins",
                 iconFile({entry(1, 1, plainEntry(R, 1, 1)), entry(2, 2, pngOf(2, 2, 0xff0000ff))}), 2, 2,
                 std::vector<QRgb>(4, B)});
    return c;
}

class IconDecode : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconDecode, DrawsTheChosenEntryWithItsTransparency)
{
    const IconCase &c = GetParam();
    const std::unique_ptr<Picture> picture = readAs(readIconPicture, c.file, PictureKind::Icon, c.width, c.height);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->surface(), nullptr);
    EXPECT_EQ(picture->displayImage().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(picture->displayImage().size(), QSize(c.width, c.height));
    expectPixels(drawnOverMagenta(*picture), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IconDecode, ::testing::ValuesIn(iconCases()), RowName());

TEST(IconReader, PartialAlphaBlendsOverTheTarget)
{
    const auto picture =
        readIcon(iconFile({entry(1, 1, dibEntry(1, 1, 32, bgraRows({0x80ff0000}, 1), andMaskRows({"0"}, 1)))}));
    Bitmap target(2, 1);
    target.fill(0xff0000ff);
    picture->drawOnto(target);
    const QRgb blended = target.pixel(0, 0);
    EXPECT_NEAR(qRed(blended), 128, 1);
    EXPECT_EQ(qGreen(blended), 0);
    EXPECT_NEAR(qBlue(blended), 127, 1);
    EXPECT_EQ(target.pixel(1, 0), 0xff0000ffu) << "outside the icon the target stays";
    EXPECT_NEAR(qAlpha(picture->displayImage().pixel(0, 0)), 0x80, 1);
}

// A DIB entry larger than its directory bytes say (they stop at 256) is
// decoded straight into the premultiplied picture that is shown.
TEST(IconReader, LargeOneBitEntryIsDecodedIntoThePictureShown)
{
    const auto picture = readIcon(hostile::oneBitIcon(1000, 40));
    ASSERT_EQ(picture->width(), 1000);
    ASSERT_EQ(picture->height(), 40);
    const QImage shown = picture->displayImage();
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    const struct {
        int x, y;
        QRgb colour;
    } pixels[] = {
        {0, 0, 0}, {499, 39, 0},           // the mask's transparent left half
        {500, 0, W}, {999, 38, W},         // the last file row is the top one: white
        {500, 1, K}, {999, 39, K},
    };
    for (const auto &p : pixels)
        EXPECT_EQ(shown.pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
    EXPECT_EQ(drawnOverMagenta(*picture)[0], M);
}

TEST(IconReader, DrawingOntoAnEmptyBitmapDoesNothing)
{
    const auto picture = readIcon(iconFile({entry(2, 2, plainEntry(G))}));
    Bitmap empty;
    picture->drawOnto(empty);
    EXPECT_TRUE(empty.isEmpty());
}

// ---------------------------------------------------------------------------

std::vector<FailureCase> failureCases()
{
    const QByteArray good = iconFile({entry(2, 2, plainEntry(G))});
    // Directory: 0 reserved, 2 type, 4 count; first entry at 6: 14 size, 18 offset.
    const auto dib = [](int bits, std::uint32_t compression, int width, int height, QByteArray pixels) {
        DibLayout s;
        s.width = width;
        s.height = height;
        s.bitCount = std::uint16_t(bits);
        s.compression = compression;
        s.pixels = std::move(pixels);
        return dibBytes(s);
    };
    QByteArray badPng = pngOf(2, 2, W);
    badPng.truncate(40); // header fine, image data gone
    const QString tooLarge = QStringLiteral("Picture of %1 x %2 pixels is too large (at most 268435456 pixels)");
    return {
        {"empty_file", {}, kReadError},
        {"header_cut", good.left(5), kReadError},
        {"reserved_not_0", withU16(good, 0, 1), kNotValid},
        {"type_0", withU16(good, 2, 0), kNotValid},
        {"type_3", withU16(good, 2, 3), kNotValid},
        {"bitmap_file", "BM" + good.mid(2), kNotValid},
        {"no_entries", withU16(good, 4, 0), kNotValid},
        {"directory_longer_than_file", withU16(good, 4, 200), kNotValid},
        {"directory_cut", good.left(6 + 10), kNotValid},
        {"entry_offset_inside_directory", withU32(good, 18, 10), kNotValid},
        {"entry_offset_0", withU32(good, 18, 0), kNotValid},
        {"entry_offset_past_end", withU32(good, 18, 100000), kNotValid},
        {"entry_size_past_end", withU32(good, 14, 100000), kNotValid},
        {"entry_offset_plus_size_overflows", withU32(withU32(good, 18, 0xfffffff0), 14, 0x20), kNotValid},
        {"entry_size_0", withU32(good, 14, 0), kNotValid},
        {"entry_data_cut", good.left(good.size() - 1), kNotValid},
        {"second_entry_broken",
         iconFile({entry(2, 2, plainEntry(G)), entry(1, 1, QByteArray("garbage, not a bitmap header"))}), kNotValid},
        {"dib_bit_count_3", iconFile({entry(1, 1, dib(3, 0, 1, 2, QByteArray(8, '\0')))}), kNotValid},
        {"dib_rle8", iconFile({entry(1, 1, dib(8, kBiRle8, 1, 2, raw({0, 1})))}), kNotValid},
        {"dib_embedded_png_compression", iconFile({entry(1, 1, dib(32, kBiPng, 1, 2, QByteArray(16, '\0')))}), kNotValid},
        {"dib_height_0", iconFile({entry(1, 1, dib(24, 0, 1, 0, QByteArray(8, '\0')))}), kNotValid},
        {"dib_height_1_halves_to_0", iconFile({entry(1, 2, dib(24, 0, 1, 1, QByteArray(8, '\0')))}), kNotValid},
        {"dib_width_0", iconFile({entry(1, 1, dib(24, 0, 0, 2, QByteArray(8, '\0')))}), kNotValid},
        {"dib_pixels_cut", iconFile({entry(2, 2, plainEntry(G).left(40 + 10))}), kNotValid},
        {"dib_palette_cut", [] {
             DibLayout s; // claims 256 colours, stores 100
             s.height = 2;
             s.bitCount = 8;
             s.palette = std::vector<QRgb>(100, W);
             return iconFile({entry(1, 1, dibBytes(s))});
         }(), kNotValid},
        {"dib_beyond_pixel_limit", iconFile({entry(0, 0, dib(32, 0, 20000, 40000, {}))}), tooLarge.arg(20000).arg(20000)},
        {"png_size_differs_from_directory", iconFile({entry(3, 2, pngOf(2, 2, W))}), kNotValid},
        {"png_256_under_byte_255", iconFile({entry(255, 255, pngOf(256, 256, W))}), kNotValid},
        {"png_huge_header_size", [] {
             QByteArray png = pngOf(1, 1, W);
             png = withU32(png, 16, 0xa0860100); // width 100000, the field is big-endian
             return iconFile({entry(0, 0, png)});
         }(), kNotValid},
        {"png_chunk_length_beyond_entry",
         iconFile({entry(2, 2, withChunkAfterHeader(pngOf(2, 2, W), "tEXt", 0x7fffffff, "x"))}), kNotValid},
        {"png_chunk_length_beyond_format_limit",
         iconFile({entry(2, 2, withChunkAfterHeader(pngOf(2, 2, W), "tEXt", 0xfffffff0, "x"))}), kNotValid},
        {"png_without_end_chunk", iconFile({entry(2, 2, pngOf(2, 2, W).chopped(12))}), kNotValid},
        {"png_header_not_first", [] {
             QByteArray png = pngOf(1, 1, W);
             return iconFile({entry(1, 1, png.left(8) + withChunkAfterHeader(png, "gAMA", 4, "abcd").mid(8 + 25, 16) + png.mid(8))});
         }(), kNotValid},
        {"png_header_cut", iconFile({entry(2, 2, pngOf(2, 2, W).left(20))}), kNotValid},
        {"png_data_cut", iconFile({entry(2, 2, badPng)}), kNotValid},
    };
}

class IconFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(IconFailure, GivesTheMessage)
{
    expectFailureCase(readIconPicture, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Malformed, IconFailure, ::testing::ValuesIn(failureCases()), RowName());

// libpng's refusals reach the reader's message and nothing else: no line of
// its own on standard error (watched through descriptor 2 while reading).
TEST(IconReader, BrokenPngEntriesSayNothingOnStandardError)
{
    const QByteArray png = pngOf(4, 4, 0xff336699);
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 4);
    const qsizetype dataLength = qsizetype(qFromBigEndian<std::uint32_t>(png.constData() + idat - 4));
    // An IDAT whose bytes are changed, its CRC made again to match: the
    // inflater, not the CRC check, refuses it.
    QByteArray badStream = png;
    badStream[idat + 4] = char(0xff);
    badStream[idat + 5] = char(0xff);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(badStream.constData() + idat), uInt(4 + dataLength));
    qToBigEndian(std::uint32_t(crc), badStream.data() + idat + 4 + dataLength);
    QByteArray badCrc = png;
    badCrc[idat + 4 + dataLength] = char(badCrc[idat + 4 + dataLength] ^ 0x5a);
    const struct {
        const char *what;
        QByteArray png;
    } cases[] = {
        {"IDAT with a wrong CRC", badCrc},
        {"IDAT that does not inflate", badStream},
        {"image data cut", png.left(png.size() - 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::fflush(stderr);
        FILE *watch = std::tmpfile();
        ASSERT_NE(watch, nullptr);
        const int saved = ::dup(2);
        ::dup2(::fileno(watch), 2);
        const QString message = messageOf(readIconPicture, iconFile({entry(4, 4, c.png)}));
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::fseek(watch, 0, SEEK_END);
        EXPECT_EQ(std::ftell(watch), 0) << "something was written on standard error";
        std::fclose(watch);
        EXPECT_EQ(message.toStdString(), kNotValid);
    }
}

// ---------------------------------------------------------------------------
// Icons written by ImageMagick; the reference is ImageMagick's own reading
// of the entry, blended over magenta here.

struct WrittenCase {
    const char *name;
    QStringList source; // convert arguments that make the source picture
    const char *output; // with its format prefix
    int width;          // of the entry expected to be shown
    int height;
};
void PrintTo(const WrittenCase &c, std::ostream *os) { *os << c.name; } // the name, not the bytes

class IconWrittenByImageMagick : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(IconWrittenByImageMagick, MatchesImageMagicksOwnReading)
{
    const WrittenCase &c = GetParam();
    QString output;
    const QByteArray file = convertWritten(c.source, c.output, QStringLiteral("%1.ico").arg(c.name), &output);
    ASSERT_FALSE(file.isEmpty());
    const auto picture = readAs(readIconPicture, file, PictureKind::Icon, c.width, c.height);
    ASSERT_TRUE(picture);

    // The largest frame ImageMagick reads; frames are listed in the file's order.
    QByteArray sizes;
    ASSERT_EQ(runProgram(QStringLiteral("identify"), {"-format", "%w %h\n", output}, &sizes), 0);
    int frame = -1;
    const auto lines = QString::fromLatin1(sizes).split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == QStringLiteral("%1 %2").arg(c.width).arg(c.height))
            frame = i;
    ASSERT_GE(frame, 0) << sizes.toStdString();
    const QByteArray reference =
        imageMagickPixels(QStringLiteral("%1[%2]").arg(output).arg(frame), "rgba", c.width * c.height);
    ASSERT_FALSE(reference.isEmpty());
    expectMatchesReference(drawnOverMagenta(*picture), c.width, reference, 4, M, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IconWrittenByImageMagick,
    ::testing::Values(
        WrittenCase{"alpha_dib", {"-size", "7x5", "gradient:red-blue", "-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel"}, "ICO:", 7, 5},
        WrittenCase{"opaque_dib", {"-seed", "3", "-size", "13x9", "plasma:"}, "ICO:", 13, 9},
        WrittenCase{"png_256", {"-size", "256x256", "gradient:yellow-navy", "-alpha", "on", "-channel", "A", "-fx", "j/h", "+channel", "-depth", "8"}, "ICO:", 256, 256},
        WrittenCase{"several_sizes_largest_shown", {"-size", "40x40", "radial-gradient:white-green", "-define", "icon:auto-resize=16,48,32"}, "ICO:", 48, 48},
        WrittenCase{"cursor", {"-size", "9x11", "gradient:white-black", "-alpha", "on", "-channel", "A", "-fx", "0.3+j/h/2", "+channel"}, "CUR:", 9, 11}),
    RowName());

TEST(IconReader, FuzzRegressionFilesLoadOrFailCleanly)
{
    expectRegressionFilesLoadOrFailCleanly("ico", readIconPicture);
}

} // namespace
