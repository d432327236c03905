// The Windows bitmap reader: files written by ImageMagick, exact fixtures for
// every header kind, bit count and compression, RLE corner cases, and a table
// of malformed files with the message each must give.
#include "core/failure.h"
#include "source/bmp/bmp_reader.h"
#include "support/bmp_builder.h"
#include "support/imagemagick_reference.h"
#include "support/picture_checks.h"
#include "support/reader_cases.h"
#include "support/regression_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr QRgb K = 0xff000000, W = 0xffffffff, R = 0xffff0000, G = 0xff00ff00, B = 0xff0000ff;
constexpr QRgb C = 0xff00ffff, M = 0xffff00ff, Y = 0xffffff00;

const char *const kNotValid = "Bitmap image is not valid";
const char *const kReadError = "Stream read error";

std::unique_ptr<Picture> readBmp(const QByteArray &bytes)
{
    return readBmpPicture(bytesOf(bytes));
}

DibLayout dibOf(int width, int height, int bits, QByteArray pixels, std::vector<QRgb> palette = {})
{
    DibLayout s;
    s.width = width;
    s.height = height;
    s.bitCount = std::uint16_t(bits);
    s.pixels = std::move(pixels);
    s.palette = std::move(palette);
    return s;
}

DibLayout withHeader(DibLayout s, std::uint32_t headerSize)
{
    s.headerSize = headerSize;
    return s;
}

DibLayout withBitFields(DibLayout s, std::array<std::uint32_t, 4> masks, int afterHeader = 3)
{
    s.compression = afterHeader == 4 ? kBiAlphaBitFields : kBiBitFields;
    s.masks = masks;
    s.masksAfterHeader = s.headerSize == 40 ? afterHeader : 0;
    return s;
}

DibLayout rle8(int width, int height, QByteArray data, std::vector<QRgb> palette)
{
    DibLayout s = dibOf(width, height, 8, std::move(data), std::move(palette));
    s.compression = kBiRle8;
    return s;
}

// ---------------------------------------------------------------------------
// Exact fixtures: each file's bytes are written here, the pixels expected are
// listed from the top-left, row by row.

struct DecodeCase {
    const char *name;
    QByteArray file;
    int width;
    int height;
    std::vector<QRgb> expected;
};
void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; } // the name, not the bytes

std::vector<DecodeCase> decodeCases()
{
    const std::vector<QRgb> six = {R, G, B, W, K, C};
    std::vector<DecodeCase> cases;
    cases.push_back({"bgr24_odd_width_padded", bmpFile(dibOf(3, 2, 24, bgrRows(six, 3))), 3, 2, six});
    cases.push_back({"bgr24_top_down", bmpFile(dibOf(3, -2, 24, bgrRows(six, 3, true))), 3, 2, six});
    cases.push_back({"bgr24_last_row_padding_missing",
                     bmpFile(dibOf(3, 2, 24, bgrRows(six, 3).left(12 + 9))), 3, 2, six});
    cases.push_back({"bgr24_core_header",
                     bmpFile(withHeader(dibOf(3, 2, 24, bgrRows(six, 3)), 12)), 3, 2, six});
    cases.push_back({"bgr24_os2_short_header",
                     bmpFile(withHeader(dibOf(3, 2, 24, bgrRows(six, 3)), 16)), 3, 2, six});
    cases.push_back({"bgr24_os2_full_header",
                     bmpFile(withHeader(dibOf(3, 2, 24, bgrRows(six, 3)), 64)), 3, 2, six});
    cases.push_back({"bgr24_v4_header", bmpFile(withHeader(dibOf(3, 2, 24, bgrRows(six, 3)), 108)), 3, 2, six});
    cases.push_back({"bgr24_v5_header", bmpFile(withHeader(dibOf(3, 2, 24, bgrRows(six, 3)), 124)), 3, 2, six});
    cases.push_back({"bgr24_ignores_unused_palette", [&] {
                         DibLayout s = dibOf(3, 2, 24, bgrRows(six, 3), {M, M});
                         s.coloursUsed = 2;
                         return bmpFile(s);
                     }(), 3, 2, six});
    cases.push_back({"bgr24_gap_before_pixels", [&] {
                         QByteArray f = bmpFile(dibOf(3, 2, 24, bgrRows(six, 3)), 54 + 6);
                         f.insert(54, QByteArray(6, '\x55'));
                         return f;
                     }(), 3, 2, six});
    cases.push_back({"bgr24_width_above_65535",
                     bmpFile(dibOf(70000, 1, 24, QByteArray(70000 * 3, '\0'))), 70000, 1,
                     std::vector<QRgb>(70000, K)});

    // 32 bits: the fourth byte is not alpha for a bitmap.
    cases.push_back({"bgrx32_alpha_ignored",
                     bmpFile(dibOf(2, 1, 32, raw({0, 0, 255, 0x00, 255, 0, 0, 0x7f}))), 2, 1, {R, B}});
    cases.push_back({"bitfields32_swapped_channels",
                     bmpFile(withBitFields(dibOf(2, 1, 32, raw({255, 0, 0, 0, 0, 0, 255, 0})),
                                           {0x000000ff, 0x0000ff00, 0x00ff0000, 0})),
                     2, 1, {R, B}});
    cases.push_back({"bitfields32_ten_bit_channels", [] {
                         // 10-10-10: the top 8 bits of each channel.
                         const std::uint32_t p = 0x3ffu << 20 | 0x200u << 10 | 0x004u;
                         return bmpFile(withBitFields(
                             dibOf(1, 1, 32, raw({int(p & 0xff), int(p >> 8 & 0xff), int(p >> 16 & 0xff), int(p >> 24)})),
                             {0x3ff00000, 0x000ffc00, 0x000003ff, 0}));
                     }(), 1, 1, {qRgb(255, 128, 1)}});
    cases.push_back({"alphabitfields32_40_byte_header",
                     bmpFile(withBitFields(dibOf(1, 1, 32, raw({0x11, 0x22, 0x33, 0x44})),
                                           {0x0000ff00, 0x00ff0000, 0xff000000, 0x000000ff}, 4)),
                     1, 1, {qRgb(0x22, 0x33, 0x44)}});
    cases.push_back({"bitfields32_v5_header_alpha_ignored",
                     bmpFile(withBitFields(withHeader(dibOf(1, 1, 32, raw({0x10, 0x20, 0x30, 0x00})), 124),
                                           {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000})),
                     1, 1, {qRgb(0x30, 0x20, 0x10)}});

    // 16 bits: 555 by default, 5- and 6-bit channels widened to 8 bits.
    cases.push_back({"rgb555_default_odd_width",
                     bmpFile(dibOf(3, 1, 16, padRows({raw({0x00, 0x7c, 0xe0, 0x03, 0x10, 0x42})}))), 3, 1,
                     {R, G, qRgb(132, 132, 132)}});
    cases.push_back({"rgb565_masks_after_header",
                     bmpFile(withBitFields(dibOf(2, 1, 16, raw({0x00, 0xf8, 0x20, 0x00})), {0xf800, 0x07e0, 0x001f, 0})),
                     2, 1, {R, qRgb(0, 4, 0)}});
    cases.push_back({"rgb565_masks_in_v3_header",
                     bmpFile(withBitFields(withHeader(dibOf(2, 1, 16, raw({0x1f, 0x00, 0xe0, 0x07})), 56),
                                           {0xf800, 0x07e0, 0x001f, 0})),
                     2, 1, {B, G}});
    cases.push_back({"rgb444_narrow_masks_in_v2_header",
                     bmpFile(withBitFields(withHeader(dibOf(2, 1, 16, raw({0x00, 0x0f, 0x88, 0x08})), 52),
                                           {0x0f00, 0x00f0, 0x000f, 0})),
                     2, 1, {R, qRgb(136, 136, 136)}});

    // Palettes.
    cases.push_back({"indexed8_index_beyond_palette_is_black", [] {
                         DibLayout s = dibOf(4, 1, 8, raw({0, 1, 5, 255}), {R, G});
                         s.coloursUsed = 2;
                         return bmpFile(s);
                     }(), 4, 1, {R, G, K, K}});
    cases.push_back({"indexed8_palette_cut_short_by_pixel_offset", [] {
                         // Claims 256 colours (0), stores 2; the pixels start after those 2.
                         return bmpFile(dibOf(3, 1, 8, padRows({raw({1, 0, 2})}), {R, G}));
                     }(), 3, 1, {G, R, K}});
    cases.push_back({"indexed4_odd_width", bmpFile(dibOf(3, 2, 4, padRows({raw({0x21, 0x00}), raw({0x01, 0x20})}),
                                                         {K, R, G})),
                     3, 2, {K, R, G, G, R, K}});
    cases.push_back({"indexed4_colours_used_beyond_16_clamped", [] {
                         DibLayout s = dibOf(2, 1, 4, padRows({raw({0xf1})}),
                                          {K, R, G, B, W, C, M, Y, K, K, K, K, K, K, K, C});
                         s.coloursUsed = 1000;
                         return bmpFile(s);
                     }(), 2, 1, {C, R}});
    cases.push_back({"indexed1_crosses_a_byte",
                     bmpFile(dibOf(9, 1, 1, padRows({raw({0xa5, 0x80})}), {B, Y})), 9, 1,
                     {Y, B, Y, B, B, Y, B, Y, Y}});
    cases.push_back({"indexed8_core_header_rgb_triples",
                     bmpFile(withHeader(dibOf(2, 1, 8, padRows({raw({1, 0})}), {M, C}), 12)), 2, 1, {C, M}});
    cases.push_back({"indexed8_os2_v2_header",
                     bmpFile(withHeader(dibOf(2, 1, 8, padRows({raw({1, 0})}), {M, C}), 64)), 2, 1, {C, M}});

    // RLE8: runs, absolute blocks, deltas, escapes. Rows are stored from the bottom.
    const std::vector<QRgb> pal = {K, R, G, B, W};
    cases.push_back({"rle8_runs_and_end_of_line",
                     bmpFile(rle8(4, 2, raw({4, 1, 0, 0, 2, 2, 2, 3, 0, 1}), pal)), 4, 2, {G, G, B, B, R, R, R, R}});
    cases.push_back({"rle8_absolute_block_odd_length_padded",
                     bmpFile(rle8(4, 1, raw({0, 3, 1, 2, 3, 0, 1, 4, 0, 1}), pal)), 4, 1, {R, G, B, W}});
    cases.push_back({"rle8_run_past_row_end_clipped_no_wrap",
                     bmpFile(rle8(3, 2, raw({9, 1, 0, 0, 1, 2, 0, 1}), pal)), 3, 2, {G, K, K, R, R, R}});
    cases.push_back({"rle8_delta_skips_pixels_left_black",
                     bmpFile(rle8(4, 3, raw({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}), pal)), 4, 3,
                     {K, K, K, K, K, K, K, G, R, K, K, K}});
    cases.push_back({"rle8_delta_past_last_row_stops",
                     bmpFile(rle8(2, 2, raw({2, 1, 0, 2, 0, 9, 2, 2, 0, 1}), pal)), 2, 2, {K, K, R, R}});
    cases.push_back({"rle8_delta_past_row_end_clips",
                     bmpFile(rle8(2, 2, raw({0, 2, 200, 0, 3, 2, 0, 0, 2, 3, 0, 1}), pal)), 2, 2, {B, B, K, K}});
    cases.push_back({"rle8_no_end_of_bitmap", bmpFile(rle8(2, 2, raw({2, 1, 0, 0, 1, 2}), pal)), 2, 2, {G, K, R, R}});
    cases.push_back({"rle8_cut_short_in_absolute_block",
                     bmpFile(rle8(4, 1, raw({0, 4, 1, 2}), pal)), 4, 1, {R, G, K, K}});
    cases.push_back({"rle8_end_of_line_past_last_row",
                     bmpFile(rle8(1, 1, raw({1, 3, 0, 0, 0, 0, 1, 1, 0, 1}), pal)), 1, 1, {B}});
    cases.push_back({"rle8_index_beyond_palette_is_black",
                     bmpFile(rle8(2, 1, raw({1, 200, 1, 1, 0, 1}), pal)), 2, 1, {K, R}});
    cases.push_back({"rle8_empty_data_all_black", bmpFile(rle8(2, 1, {}, pal)), 2, 1, {K, K}});

    // RLE4: a run alternates its two nibbles; an absolute block of an odd count.
    const auto rle4 = [&](int w, int h, QByteArray data) {
        DibLayout s = dibOf(w, h, 4, std::move(data), pal);
        s.compression = kBiRle4;
        return bmpFile(s);
    };
    cases.push_back({"rle4_run_odd_count_alternates", rle4(5, 1, raw({5, 0x12, 0, 1})), 5, 1, {R, G, R, G, R}});
    cases.push_back({"rle4_absolute_odd_count_padded",
                     rle4(4, 1, raw({0, 3, 0x34, 0x10, 1, 0x22, 0, 1})), 4, 1, {B, W, R, G}});
    cases.push_back({"rle4_absolute_past_row_end_clipped",
                     rle4(2, 2, raw({0, 5, 0x12, 0x34, 0x40, 0, 0, 0, 2, 0x33, 0, 1})), 2, 2, {B, B, R, G}});
    return cases;
}

class BmpDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecode, GivesTheStoredPixels)
{
    const DecodeCase &c = GetParam();
    const std::unique_ptr<Picture> picture = readAs(readBmpPicture, c.file, PictureKind::Bitmap, c.width, c.height);
    ASSERT_TRUE(picture);
    ASSERT_NE(picture->surface(), nullptr);
    expectPixels(pixelList(*picture->surface()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BmpDecode, ::testing::ValuesIn(decodeCases()), RowName());

// ---------------------------------------------------------------------------
// Malformed files and the message each gives.

std::vector<FailureCase> failureCases()
{
    const QByteArray good = bmpFile(dibOf(3, 2, 24, bgrRows({R, G, B, W, K, C}, 3)));
    const auto withCompression = [](int bits, std::uint32_t compression, std::uint32_t headerSize = 40) {
        DibLayout s = dibOf(2, 2, bits, QByteArray(64, '\0'), bits <= 8 ? std::vector<QRgb>(2, W) : std::vector<QRgb>{});
        s.headerSize = headerSize;
        s.compression = compression;
        if (compression == kBiBitFields)
            s.masksAfterHeader = headerSize == 40 ? 3 : 0, s.masks = {0xff0000, 0xff00, 0xff, 0};
        return bmpFile(s);
    };
    const auto withMasks = [](int bits, std::array<std::uint32_t, 4> masks) {
        return bmpFile(withBitFields(dibOf(1, 1, bits, QByteArray(4, '\0')), masks));
    };
    const QString tooLarge = QStringLiteral("Picture of %1 x %2 pixels is too large (at most 268435456 pixels)");
    // Offsets in the file: 14 header size, 18 width, 22 height, 26 planes, 28 bit count, 30 compression.
    std::vector<FailureCase> c = {
        {"signature_wrong", "BA" + good.mid(2), kNotValid},
        {"signature_lower_case", "bm" + good.mid(2), kNotValid},
        {"text_file", QByteArray("This is a plain text file stored under a .bmp name.\n").repeated(8), kNotValid},
        {"one_byte_of_signature", "B", kReadError},
        {"file_header_cut", good.left(13), kReadError},
        {"info_header_size_cut", good.left(16), kReadError},
        {"info_header_cut", good.left(40), kReadError},
        {"core_header_cut", bmpFile(withHeader(dibOf(1, 1, 24, QByteArray(4, '\0')), 12)).left(14 + 11), kReadError},
        {"masks_cut", withMasks(16, {0xf800, 0x7e0, 0x1f, 0}).left(14 + 40 + 10), kReadError},
        {"palette_cut", bmpFile(dibOf(2, 1, 8, QByteArray(4, '\0'), std::vector<QRgb>(256, W))).left(14 + 40 + 100),
         kReadError},
        {"pixel_rows_cut", good.left(good.size() - 4), kReadError},
        {"pixel_rows_missing", good.left(54), kReadError},
        {"pixel_offset_past_end", withU32(good, 10, 100000), kReadError},
        {"pixel_offset_huge", withU32(good, 10, 0xffffffff), kReadError},
        {"pixel_offset_inside_file_header", withU32(good, 10, 0), kNotValid},
        {"pixel_offset_inside_info_header", withU32(good, 10, 30), kNotValid},
        {"pixel_offset_inside_masks", [&] {
             QByteArray f = withMasks(16, {0xf800, 0x7e0, 0x1f, 0});
             return withU32(f, 10, 14 + 40 + 4);
         }(), kNotValid},
        {"header_size_0", withU32(good, 14, 0), kNotValid},
        {"header_size_8", withU32(good, 14, 8), kNotValid},
        {"header_size_15", withU32(good, 14, 15), kNotValid},
        {"header_size_65", withU32(good, 14, 65), kNotValid},
        {"header_size_100", withU32(good, 14, 100), kNotValid},
        {"header_size_125", withU32(good, 14, 125), kNotValid},
        {"header_size_huge", withU32(good, 14, 0xffffffff), kNotValid},
        {"planes_0", withU16(good, 26, 0), kNotValid},
        {"planes_2", withU16(good, 26, 2), kNotValid},
        {"bit_count_0", withU16(good, 28, 0), kNotValid},
        {"bit_count_2", withU16(good, 28, 2), kNotValid},
        {"bit_count_48", withU16(good, 28, 48), kNotValid},
        {"bit_count_64", withU16(good, 28, 64), kNotValid},
        {"rle8_at_24_bits", withCompression(24, kBiRle8), kNotValid},
        {"rle8_at_4_bits", withCompression(4, kBiRle8), kNotValid},
        {"rle4_at_8_bits", withCompression(8, kBiRle4), kNotValid},
        {"bitfields_at_8_bits", withCompression(8, kBiBitFields), kNotValid},
        {"bitfields_at_24_bits", withCompression(24, kBiBitFields), kNotValid},
        {"embedded_jpeg", withCompression(24, kBiJpeg), kNotValid},
        {"embedded_png", withCompression(24, kBiPng), kNotValid},
        {"cmyk_compression", withCompression(24, 11), kNotValid},
        {"unknown_compression", withCompression(24, 0x7fffffff), kNotValid},
        {"os2_huffman_1d", withCompression(1, 3, 64), kNotValid},
        {"os2_rle24", withCompression(24, 4, 64), kNotValid},
        {"width_0", withU32(good, 18, 0), kNotValid},
        {"width_negative", withU32(good, 18, std::uint32_t(-3)), kNotValid},
        {"width_most_negative", withU32(good, 18, 0x80000000u), kNotValid},
        {"core_width_0", withU16(bmpFile(withHeader(dibOf(1, 1, 24, QByteArray(4, '\0')), 12)), 18, 0), kNotValid},
        {"height_0", withU32(good, 22, 0), kNotValid},
        {"height_most_negative", withU32(good, 22, 0x80000000u), kNotValid},
        {"rle8_top_down", bmpFile(rle8(2, -2, raw({0, 1}), {W})), kNotValid},
        {"mask_zero", withMasks(32, {0, 0xff00, 0xff, 0}), kNotValid},
        {"mask_not_contiguous", withMasks(16, {0x0f0f, 0x00f0, 0, 0}), kNotValid},
        {"masks_overlapping", withMasks(32, {0xff0000, 0xff0000, 0xff, 0}), kNotValid},
        {"masks_overlapping_red_blue", withMasks(32, {0xff0000, 0xff00, 0x1ff0000, 0}), kNotValid},
        {"masks_overlapping_green_blue", withMasks(16, {0xf800, 0x7e0, 0x3f, 0}), kNotValid},
        {"mask_all_ones", withMasks(32, {0xffffffff, 0xff00, 0xff, 0}), kNotValid},
        {"mask_wider_than_16_bit_pixel", withMasks(16, {0x1f0000, 0x7e0, 0x1f, 0}), kNotValid},
        {"size_beyond_pixel_limit", withU32(withU32(good, 18, 20000), 22, 20000), tooLarge.arg(20000).arg(20000)},
        {"size_whose_byte_count_overflows_32_bits", withU16(withU32(withU32(good, 18, 0x7fffffff), 22, 0x7fffffff), 28, 32),
         tooLarge.arg(0x7fffffff).arg(0x7fffffff)},
        {"top_down_size_beyond_pixel_limit", withU32(withU32(good, 18, 65536), 22, std::uint32_t(-65536)),
         tooLarge.arg(65536).arg(65536)},
        {"rle_size_beyond_pixel_limit", bmpFile(rle8(16385, 16384, raw({0, 1}), {W})), tooLarge.arg(16385).arg(16384)},
    };
    return c;
}

class BmpFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BmpFailure, GivesTheMessage)
{
    expectFailureCase(readBmpPicture, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Malformed, BmpFailure, ::testing::ValuesIn(failureCases()), RowName());

TEST(BmpReader, FileCutAnywhereInItsHeadersGivesStreamReadError)
{
    DibLayout s = withBitFields(withHeader(dibOf(2, 1, 16, QByteArray(4, '\0')), 40), {0xf800, 0x7e0, 0x1f, 0});
    const QByteArray file = bmpFile(s);
    for (int length = 2; length < file.size() - 3; ++length)
        EXPECT_EQ(messageOf(readBmpPicture, file.left(length)).toStdString(), kReadError) << "cut at " << length;
}

TEST(BmpReader, ZeroBytesLoadAsAnEmptyBitmap)
{
    const auto picture = readBmp({});
    EXPECT_EQ(picture->kind(), PictureKind::Bitmap);
    EXPECT_EQ(picture->width(), 0);
    EXPECT_EQ(picture->height(), 0);
    ASSERT_NE(picture->surface(), nullptr);
    EXPECT_TRUE(picture->surface()->isEmpty());
    Bitmap target(2, 2);
    picture->drawOnto(target);
    EXPECT_EQ(target, Bitmap(2, 2));
}

TEST(BmpReader, DrawsOntoALargerBitmapAtTheOrigin)
{
    const auto picture = readBmp(bmpFile(dibOf(2, 1, 24, bgrRows({R, B}, 2))));
    Bitmap target(3, 2);
    picture->drawOnto(target);
    EXPECT_EQ(testsupport::pixelList(target), (std::vector<QRgb>{R, B, W, W, W, W}));
}

TEST(BmpReader, RleDataCutShortKeepsWhatWasDecoded)
{
    const auto picture = readBmp(bmpFile(rle8(3, 3, raw({3, 1, 0, 0, 2}), {K, R})));
    EXPECT_EQ(testsupport::pixelList(*picture->surface()), (std::vector<QRgb>{K, K, K, K, K, K, R, R, R}));
}

// Pictures of a few megabytes sit on memory of their own (huge pages); they
// must decode, draw and detach like any other.
TEST(BmpReader, LargePictureDecodesDrawsAndCopiesExactly)
{
    constexpr int kW = 1024, kH = 700;
    QByteArray rows;
    for (int stored = 0; stored < kH; ++stored)
        for (int x = 0; x < kW; ++x)
            rows.append(char((x + (kH - 1 - stored)) % 3));
    const auto picture = readBmp(bmpFile(dibOf(kW, kH, 8, rows, {R, G, B})));
    const Bitmap &bitmap = *picture->surface();
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            wrong += bitmap.pixel(x, y) != std::array{R, G, B}[(x + y) % 3];
    EXPECT_EQ(wrong, 0);

    Bitmap target(kW, kH);
    picture->drawOnto(target);
    EXPECT_TRUE(target == bitmap);

    Bitmap copy = bitmap;
    copy.setPixel(6, 6, W);
    EXPECT_EQ(copy.pixel(6, 6), W);
    EXPECT_EQ(bitmap.pixel(6, 6), R) << "a copy's change reached the picture";
    copy.setHeight(kH + 1);
    EXPECT_EQ(copy.pixel(7, kH), W);
    EXPECT_EQ(copy.pixel(7, kH - 1), bitmap.pixel(7, kH - 1));
}

// ---------------------------------------------------------------------------
// Files written by ImageMagick, read back by ImageMagick for the reference.

struct WrittenCase {
    const char *name;
    int width;
    int height;
    QStringList options; // between the source and the output name
    const char *output;  // with its format prefix
};
void PrintTo(const WrittenCase &c, std::ostream *os) { *os << c.name; } // the name, not the bytes

class BmpWrittenByImageMagick : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(BmpWrittenByImageMagick, MatchesImageMagicksOwnReading)
{
    const WrittenCase &c = GetParam();
    const QString source = writeTempFile(QStringLiteral("%1.ppm").arg(c.name), ppmOf(patternBitmap(c.width, c.height).image()));
    ASSERT_FALSE(source.isEmpty());
    QString output;
    const QByteArray file = convertWritten(QStringList{source} << c.options, c.output,
                                           QStringLiteral("%1.bmp").arg(c.name), &output);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray reference = imageMagickPixels(output, "rgb", c.width * c.height);
    ASSERT_FALSE(reference.isEmpty());
    const auto picture = readAs(readBmpPicture, file, PictureKind::Bitmap, c.width, c.height);
    ASSERT_TRUE(picture);
    expectMatchesReference(pixelList(*picture->surface()), c.width, reference, 3, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpWrittenByImageMagick,
    ::testing::Values(WrittenCase{"bgr24_v3", 7, 5, {"-type", "TrueColor"}, "BMP3:"},
                      WrittenCase{"bgr24_v5", 33, 17, {"-type", "TrueColor"}, "BMP:"},
                      WrittenCase{"bgr24_core_header", 6, 3, {"-type", "TrueColor"}, "BMP2:"},
                      WrittenCase{"indexed8", 31, 9, {"-colors", "200", "-type", "Palette"}, "BMP3:"},
                      WrittenCase{"indexed8_rle", 45, 13, {"-colors", "60", "-type", "Palette", "-compress", "RLE"}, "BMP3:"},
                      WrittenCase{"indexed4", 13, 7, {"-colors", "12", "-type", "Palette"}, "BMP3:"},
                      WrittenCase{"indexed4_core_header", 13, 7, {"-colors", "12", "-type", "Palette"}, "BMP2:"},
                      WrittenCase{"indexed1", 37, 4, {"-type", "Bilevel"}, "BMP3:"},
                      WrittenCase{"rgb565_v5", 9, 6, {"-define", "bmp:subtype=RGB565"}, "BMP:"},
                      WrittenCase{"rgb555_v5", 9, 6, {"-define", "bmp:subtype=RGB555"}, "BMP:"},
                      WrittenCase{"bgra32_bitfields_v5", 11, 4, {"-alpha", "on", "-channel", "A", "-fx", "0.5", "+channel"}, "BMP:"},
                      WrittenCase{"one_pixel", 1, 1, {"-type", "TrueColor"}, "BMP3:"}),
    RowName());

// ---------------------------------------------------------------------------
// Inputs the fuzzer found or that pin a fault; each must load or fail with a
// Failure, never crash.

TEST(BmpReader, FuzzRegressionFilesLoadOrFailCleanly)
{
    expectRegressionFilesLoadOrFailCleanly("bmp", readBmpPicture);
}

} // namespace
