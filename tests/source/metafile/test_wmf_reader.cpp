// Windows metafiles: records written with libuemf's record builders (an
// independent reading of the format), headers and malformed records by hand.
#include "source/metafile/wmf_reader.h"

#include "core/failure.h"
#include "source/metafile/metafile_fixture.h"
#include "support/regression_files.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>
#include <uwmf.h>

#include <functional>
#include <optional>

using namespace metafixture;

namespace {

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;

// Function numbers for records written by hand.
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kPolyPolygon = 0x0538;
constexpr std::uint16_t kTextOut = 0x0521;
constexpr std::uint16_t kExtTextOut = 0x0A32;
constexpr std::uint16_t kSetDibToDev = 0x0D33;
constexpr std::uint16_t kStretchDib = 0x0F43;
constexpr std::uint16_t kCreateRegion = 0x06FF;
constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kFillRegion = 0x0228;
constexpr std::uint16_t kSelectClipRegion = 0x012C;
constexpr std::uint16_t kEscape = 0x0626;
constexpr std::uint16_t kRestoreDc = 0x0127;

U_COLORREF cref(QRgb c)
{
    return colorref3_set(std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c)));
}

U_RECT16 rect16(int l, int t, int r, int b)
{
    return U_RECT16{std::int16_t(l), std::int16_t(t), std::int16_t(r), std::int16_t(b)};
}

U_POINT16 pt(int x, int y)
{
    return U_POINT16{std::int16_t(x), std::int16_t(y)};
}

struct Placeable {
    int left, top, right, bottom;
    int unitsPerInch;
};

// A WMF in the making: an optional placeable header, the META_HEADER and
// records. By default one unit is one pixel of a 96 x 96 picture.
class Wmf {
public:
    explicit Wmf(std::optional<Placeable> placeable = Placeable{0, 0, 96, 96, 96}) : placeable_(placeable) {}

    Wmf &add(char *record)
    {
        EXPECT_NE(record, nullptr);
        std::uint32_t words;
        std::memcpy(&words, record, 4);
        records_.insert(records_.end(), record, record + std::size_t(words) * 2);
        std::free(record);
        return *this;
    }
    // A record written by hand: size in words, function, `params`.
    Wmf &raw(std::uint16_t function, const Bytes &params, std::optional<std::uint32_t> words = std::nullopt)
    {
        Bytes r;
        r.u32(words.value_or(std::uint32_t((6 + params.size() + 1) / 2))).u16(function).raw(params.data());
        if (r.size() % 2)
            r.u8(0);
        records_.insert(records_.end(), r.data().begin(), r.data().end());
        return *this;
    }

    // Objects take the lowest free slot; these helpers create and select.
    Wmf &brush(QRgb colour, std::uint16_t style = U_BS_SOLID, std::uint16_t hatch = 0)
    {
        add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(style, cref(colour), hatch)));
        return add(U_WMRSELECTOBJECT_set(take()));
    }
    Wmf &pen(QRgb colour, int width = 0, std::uint16_t style = U_PS_SOLID)
    {
        add(U_WMRCREATEPENINDIRECT_set(U_PEN_set(style, std::uint16_t(width), cref(colour))));
        return add(U_WMRSELECTOBJECT_set(take()));
    }
    Wmf &noPen() { return pen(kBlack, 0, U_PS_NULL); }
    Wmf &font(int height, char *face = const_cast<char *>("DejaVu Sans"))
    {
        U_FONT *f = U_FONT_set(std::int16_t(height), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face);
        add(U_WMRCREATEFONTINDIRECT_set(f));
        std::free(f);
        return add(U_WMRSELECTOBJECT_set(take()));
    }
    Wmf &rect(int l, int t, int r, int b) { return add(U_WMRRECTANGLE_set(rect16(l, t, r, b))); }
    std::uint16_t take() { return slots_++; }

    std::vector<std::uint8_t> bytes() const
    {
        Bytes out;
        if (placeable_) {
            Bytes h;
            h.u32(0x9AC6CDD7).u16(0).i16(std::int16_t(placeable_->left)).i16(std::int16_t(placeable_->top));
            h.i16(std::int16_t(placeable_->right)).i16(std::int16_t(placeable_->bottom));
            h.u16(std::uint16_t(placeable_->unitsPerInch)).u32(0);
            std::uint16_t sum = 0;
            for (std::size_t i = 0; i < 20; i += 2)
                sum ^= std::uint16_t(h.data()[i] | (h.data()[i + 1] << 8));
            out.raw(h.u16(sum).data());
        }
        const std::uint32_t words = std::uint32_t((18 + records_.size() + 6) / 2);
        out.u16(1).u16(9).u16(0x0300).u32(words).u16(slots_).u32(0x100).u16(0);
        out.raw(records_);
        out.u32(3).u16(0); // META_EOF
        return out.data();
    }
    std::unique_ptr<Picture> read() const
    {
        const std::vector<std::uint8_t> b = bytes();
        keepAsSeed(b, "wmf");
        return readWmfPicture(std::span<const std::uint8_t>(b));
    }
    Bitmap draw() const { return render(*read()); }

private:
    std::optional<Placeable> placeable_;
    std::vector<std::uint8_t> records_;
    std::uint16_t slots_ = 0;
};

Wmf redBox()
{
    Wmf wmf;
    wmf.noPen().brush(kRed).rect(10, 10, 30, 20);
    return wmf;
}

// A 2 x 2 packed DIB: red, green on top; blue, white below.
Bytes quadDib()
{
    Bytes dib;
    dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, dib, dib);
    return dib;
}

} // namespace

// --- size ------------------------------------------------------------------

TEST(WmfSize, PlaceableBoundingBoxInItsUnitsPerInchGivesPixelsAt96Dpi)
{
    struct Case {
        Placeable header;
        int width, height;
    };
    const Case cases[] = {
        {{0, 0, 1440, 720, 1440}, 96, 48},  // twips
        {{0, 0, 1000, 2000, 1000}, 96, 192},
        {{100, 100, 600, 350, 576}, 83, 42}, // 83.3 and 41.7 pixels
        {{-50, -50, 50, 50, 96}, 100, 100},
        {{0, 0, 0, 500, 96}, 0, 500},        // no width: nothing to draw
        {{300, 300, 0, 0, 96}, 300, 300},    // reversed box: same size, mirrored
    };
    for (const Case &c : cases) {
        const auto picture = Wmf(c.header).read();
        EXPECT_EQ(picture->kind(), PictureKind::Metafile);
        EXPECT_EQ(picture->width(), c.width) << c.header.right;
        EXPECT_EQ(picture->height(), c.height) << c.header.bottom;
        EXPECT_EQ(picture->surface(), nullptr);
    }
}

TEST(WmfSize, PlaceableBoundingBoxIsTheWindowThePictureShows)
{
    // One inch in twips: the box's lower right quarter is the picture's.
    Wmf wmf(Placeable{1000, 1000, 2440, 2440, 1440});
    wmf.noPen().brush(kRed).rect(1720, 1720, 2440, 2440);
    const Bitmap b = wmf.draw();
    ASSERT_EQ(b.width(), 96);
    EXPECT_TRUE(allColour(b, kRed, QRect(48, 48, 48, 48)));
    EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 96, 96)), 48 * 48);
}

TEST(WmfSize, PlaceableFileKeepsItsMappingThroughSetMapModeAnisotropic)
{
    // The usual prologue: anisotropic mode, window origin and extent.
    Wmf wmf(Placeable{0, 0, 1440, 1440, 1440});
    wmf.add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_WMRSETWINDOWORG_set(pt(0, 0)));
    wmf.add(U_WMRSETWINDOWEXT_set(pt(200, 200)));
    wmf.noPen().brush(kRed).rect(100, 0, 200, 100);
    const Bitmap b = wmf.draw();
    EXPECT_TRUE(allColour(b, kRed, QRect(48, 0, 48, 48)));
    EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 96, 96)), 48 * 48);
}

TEST(WmfSize, WithoutPlaceableHeaderTheRecordedWindowGivesTheSize)
{
    Wmf wmf(std::nullopt);
    wmf.add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_WMRSETWINDOWORG_set(pt(10, 10)));
    wmf.add(U_WMRSETWINDOWEXT_set(pt(200, 100)));
    wmf.noPen().brush(kRed).rect(10, 10, 20, 20);
    const auto picture = wmf.read();
    EXPECT_EQ(picture->width(), 200);
    EXPECT_EQ(picture->height(), 100);
    const Bitmap b = render(*picture);
    EXPECT_TRUE(allColour(b, kRed, QRect(0, 0, 10, 10)));
    EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 200, 100)), 100);
}

TEST(WmfSize, WithoutPlaceableHeaderOrWindowTheDrawingsBoundsGiveTheSize)
{
    Wmf wmf(std::nullopt);
    wmf.noPen().brush(kRed).rect(20, 30, 60, 50);
    const auto picture = wmf.read();
    EXPECT_EQ(picture->width(), 40);
    EXPECT_EQ(picture->height(), 20);
    EXPECT_TRUE(allColour(render(*picture), kRed, QRect(0, 0, 40, 20)));

    // Nothing drawn: an empty picture.
    const auto empty = Wmf(std::nullopt).read();
    EXPECT_EQ(empty->width(), 0);
    EXPECT_EQ(empty->height(), 0);
    EXPECT_TRUE(empty->displayImage().isNull());
}

TEST(WmfSize, HugeSizesFailWithThePixelLimit)
{
    // 32767 x 32767 pixels from a 96-dpi box, and from a recorded window.
    Wmf wmf(Placeable{-32767, -32767, 32767, 32767, 192});
    Wmf windowed(std::nullopt);
    windowed.add(U_WMRSETWINDOWEXT_set(pt(32767, 32767)));
    for (const Wmf *w : {&wmf, &windowed}) {
        try {
            w->read();
            ADD_FAILURE() << "no failure";
        } catch (const Failure &f) {
            EXPECT_TRUE(f.message().startsWith("Picture of ")) << f.message().toStdString();
        }
    }
}

// --- figures ---------------------------------------------------------------

TEST(WmfDraw, FiguresDrawTheirPixels)
{
    expectFigureCases<Wmf>({
        {"RectangleFillAndOutline",
         [](Wmf &w) {
             w.noPen().brush(kRed).rect(10, 10, 30, 20);
             w.pen(kBlue).add(U_WMRSELECTOBJECT_set(1)).rect(40, 40, 60, 50); // slot 1 is the red brush
         },
         {all(QRect(10, 10, 20, 10), kRed), at(30, 15, kBackground), at(40, 40, kBlue), at(59, 49, kBlue),
          at(50, 45, kRed), at(60, 50, kBackground)}},
        {"EllipsesPolygonsAndLines",
         [](Wmf &w) {
             w.noPen().brush(kGreen).add(U_WMRELLIPSE_set(rect16(0, 0, 40, 40)));
             const U_POINT16 triangle[] = {pt(50, 0), pt(90, 0), pt(50, 40)};
             w.brush(kRed).add(U_WMRPOLYGON_set(3, triangle));
             const U_POINT16 squares[] = {pt(0, 50),  pt(40, 50), pt(40, 90), pt(0, 90),
                                          pt(10, 60), pt(30, 60), pt(30, 80), pt(10, 80)};
             const std::uint16_t counts[] = {4, 4};
             w.brush(kBlue).add(U_WMRPOLYPOLYGON_set(2, counts, squares));
             w.pen(kBlack);
             const U_POINT16 line[] = {pt(50, 60), pt(90, 60)};
             w.add(U_WMRPOLYLINE_set(2, line));
             w.add(U_WMRMOVETO_set(pt(50, 80))).add(U_WMRLINETO_set(pt(90, 80)));
         },
         {at(20, 20, kGreen), at(2, 2, kBackground), at(55, 5, kRed), at(85, 35, kBackground), at(5, 55, kBlue),
          at(20, 70, kBackground) /* the inner square is a hole */, at(70, 60, kBlack), at(70, 80, kBlack),
          at(70, 70, kBackground)}},
        {"RoundRectPieChordAndArc",
         [](Wmf &w) {
             w.noPen().brush(kRed).add(U_WMRROUNDRECT_set(20, 20, rect16(0, 0, 40, 40)));
             // From 3 o'clock counter-clockwise to 12 o'clock: the upper right quarter.
             w.brush(kGreen).add(U_WMRPIE_set(pt(90, 20), pt(70, 0), rect16(50, 0, 90, 40)));
             w.brush(kBlue).add(U_WMRCHORD_set(pt(40, 70), pt(20, 50), rect16(0, 50, 40, 90)));
             w.pen(kBlack).add(U_WMRARC_set(pt(90, 70), pt(70, 50), rect16(50, 50, 90, 90)));
         },
         {at(20, 20, kRed), at(1, 1, kBackground), at(78, 12, kGreen), at(62, 28, kBackground), at(33, 58, kBlue),
          at(22, 68, kBackground), countAbove(QRect(70, 50, 21, 21), kBlack, 10),
          countIs(QRect(50, 71, 40, 19), kBlack, 0)}},
    });
}

TEST(WmfDraw, HatchedAndNullBrushesAndSetPixel)
{
    Wmf wmf;
    wmf.add(U_WMRSETBKMODE_set(U_TRANSPARENT)).noPen().brush(kBlue, U_BS_HATCHED, U_HS_HORIZONTAL);
    wmf.rect(0, 0, 32, 32);
    wmf.brush(kRed, U_BS_NULL).rect(40, 40, 60, 60);
    wmf.add(U_WMRSETPIXEL_set(cref(kGreen), pt(80, 80)));
    const Bitmap b = wmf.draw();
    int rows = 0;
    for (int y = 0; y < 32; ++y)
        rows += allColour(b, kBlue, QRect(0, y, 32, 1));
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(countColour(b, kBlue, QRect(0, 0, 32, 32)), 4 * 32);
    EXPECT_EQ(b.pixel(50, 50), kBackground);
    EXPECT_EQ(b.pixel(80, 80), kGreen);
    EXPECT_EQ(b.pixel(81, 80), kBackground);
}

// --- text ------------------------------------------------------------------

TEST(WmfText, TextOutAndExtTextOut)
{
    Wmf wmf;
    wmf.add(U_WMRSETBKMODE_set(U_TRANSPARENT)).add(U_WMRSETTEXTCOLOR_set(cref(kBlue))).font(-20);
    wmf.add(U_WMRTEXTOUT_set(pt(10, 10), const_cast<char *>("HHH")));
    const std::int16_t dx[] = {30, 30};
    wmf.add(U_WMREXTTEXTOUT_set(pt(10, 60), 2, 0, "II", const_cast<std::int16_t *>(dx), rect16(0, 0, 0, 0)));
    const Bitmap b = wmf.draw();
    EXPECT_GT(countColour(b, kBlue, QRect(10, 10, 45, 20)), 40);
    EXPECT_EQ(countColour(b, kBlue, QRect(0, 0, 96, 10)), 0);
    EXPECT_EQ(countColour(b, kBlue, QRect(0, 35, 96, 25)), 0);
    // The spacing array puts the second I 30 units after the first.
    EXPECT_GT(countColour(b, kBlue, QRect(8, 60, 10, 20)), 5);
    EXPECT_GT(countColour(b, kBlue, QRect(38, 60, 10, 20)), 5);
    EXPECT_EQ(countColour(b, kBlue, QRect(20, 60, 16, 30)), 0);
}

TEST(WmfText, ExtTextOutOpaqueRectangleAndCodePage)
{
    Wmf wmf;
    wmf.add(U_WMRSETBKCOLOR_set(cref(kGreen))).add(U_WMRSETTEXTCOLOR_set(cref(kBlue))).font(-20);
    // ETO_OPAQUE with its rectangle; a Windows-1252 byte (0x80, the euro).
    wmf.raw(kExtTextOut, Bytes().i16(10).i16(10).i16(1).u16(2).i16(0).i16(0).i16(40).i16(40).u8(0x80).u8(0));
    const Bitmap b = wmf.draw();
    EXPECT_GT(countColour(b, kGreen, QRect(0, 0, 40, 40)), 1000);
    EXPECT_GT(countColour(b, kBlue, QRect(10, 10, 20, 20)), 10);
    EXPECT_EQ(b.pixel(41, 41), kBackground);
}

// --- bitmaps ---------------------------------------------------------------

TEST(WmfBitmap, StretchDibAndDibStretchBlt)
{
    Bytes info, bits;
    dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, info, bits);
    const auto bmi = reinterpret_cast<const U_BITMAPINFO *>(info.data().data());
    const char *px = reinterpret_cast<const char *>(bits.data().data());
    Wmf wmf;
    wmf.add(U_WMRSTRETCHDIB_set(pt(10, 10), pt(20, 20), pt(0, 0), pt(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi,
                                std::uint32_t(bits.size()), px));
    wmf.add(U_WMRDIBSTRETCHBLT_set(pt(50, 10), pt(20, 20), pt(0, 0), pt(2, 2), U_SRCCOPY, bmi,
                                   std::uint32_t(bits.size()), px));
    // DIBBITBLT names its source top-down: (0, 1) is blue.
    wmf.add(U_WMRDIBBITBLT_set(pt(80, 80), pt(1, 1), pt(0, 1), U_SRCCOPY, bmi, std::uint32_t(bits.size()), px));
    const Bitmap b = wmf.draw();
    for (const int x : {10, 50}) {
        EXPECT_TRUE(allColour(b, kRed, QRect(x, 10, 10, 10))) << x;
        EXPECT_TRUE(allColour(b, kGreen, QRect(x + 10, 10, 10, 10))) << x;
        EXPECT_TRUE(allColour(b, kBlue, QRect(x, 20, 10, 10))) << x;
        EXPECT_TRUE(allColour(b, kWhite, QRect(x + 10, 20, 10, 10))) << x;
    }
    EXPECT_EQ(b.pixel(80, 80), kBlue);
    EXPECT_EQ(b.pixel(81, 80), kBackground);
    EXPECT_EQ(b.pixel(35, 35), kBackground);
}

TEST(WmfBitmap, SetDibToDevAndStretchDibSourceCountFromTheBottomRow)
{
    const Bytes dib = quadDib();
    Wmf wmf;
    // StretchDIBits source (0, 0) 1 x 1 of a bottom-up DIB: its lower left, blue.
    wmf.raw(kStretchDib, Bytes().u32(U_SRCCOPY).u16(0).i16(1).i16(1).i16(0).i16(0).i16(10).i16(10).i16(0).i16(0)
                             .raw(dib.data()));
    // SetDIBitsToDevice: colour usage, scans, start, y, x of the source,
    // height, width, then the destination.
    wmf.raw(kSetDibToDev, Bytes().u16(0).u16(2).u16(0).i16(0).i16(0).i16(2).i16(2).i16(50).i16(50).raw(dib.data()));
    const Bitmap b = wmf.draw();
    EXPECT_TRUE(allColour(b, kBlue, QRect(0, 0, 10, 10)));
    EXPECT_EQ(b.pixel(50, 50), kRed);
    EXPECT_EQ(b.pixel(51, 51), kWhite);
}

TEST(WmfBitmap, PatBltAndPatternBrush)
{
    Bytes info, bits;
    dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, info, bits);
    Wmf wmf;
    wmf.add(U_WMRDIBCREATEPATTERNBRUSH_set(U_BS_DIBPATTERNPT, U_DIB_RGB_COLORS,
                                           reinterpret_cast<const U_BITMAPINFO *>(info.data().data()),
                                           std::uint32_t(bits.size()), reinterpret_cast<const char *>(bits.data().data()),
                                           nullptr));
    wmf.add(U_WMRSELECTOBJECT_set(wmf.take()));
    wmf.add(U_WMRPATBLT_set(pt(0, 0), pt(8, 8), U_PATCOPY));
    wmf.brush(kGreen).add(U_WMRPATBLT_set(pt(20, 20), pt(10, 10), U_PATCOPY));
    wmf.add(U_WMRPATBLT_set(pt(40, 40), pt(10, 10), U_BLACKNESS));
    const Bitmap b = wmf.draw();
    EXPECT_EQ(b.pixel(0, 0), kRed);
    EXPECT_EQ(b.pixel(1, 0), kGreen);
    EXPECT_EQ(b.pixel(2, 1), kBlue);
    EXPECT_EQ(b.pixel(3, 3), kWhite);
    EXPECT_TRUE(allColour(b, kGreen, QRect(20, 20, 10, 10)));
    EXPECT_TRUE(allColour(b, kBlack, QRect(40, 40, 10, 10)));
    EXPECT_EQ(b.pixel(35, 35), kBackground);
}

// --- mapping, state, objects ---------------------------------------------------

TEST(WmfMapping, MappingModesOriginsAndExtents)
{
    struct Case {
        const char *name;
        std::vector<char *> setup;
        U_RECT16 box;
        QRect expected;
    };
    const Case cases[] = {
        {"window extent doubles the units",
         {U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC), U_WMRSETWINDOWEXT_set(pt(192, 192))}, rect16(20, 20, 40, 40),
         QRect(10, 10, 10, 10)},
        {"isotropic keeps the smaller scale",
         {U_WMRSETMAPMODE_set(U_MM_ISOTROPIC), U_WMRSETWINDOWEXT_set(pt(192, 96))}, rect16(20, 20, 40, 40),
         QRect(10, 10, 10, 10)},
        {"offset window origin",
         {U_WMRSETWINDOWORG_set(pt(5, 5)), U_WMROFFSETWINDOWORG_set(pt(5, 5))}, rect16(20, 20, 30, 30),
         QRect(10, 10, 10, 10)},
        {"viewport origin", {U_WMRSETVIEWPORTORG_set(pt(3, 4))}, rect16(10, 10, 20, 20), QRect(13, 14, 10, 10)},
        {"MM_TEXT drops the box's scale",
         {U_WMRSETMAPMODE_set(U_MM_TEXT)}, rect16(10, 10, 20, 20), QRect(10, 10, 10, 10)},
        {"zero extents and scales are refused",
         {U_WMRSETWINDOWEXT_set(pt(0, 0)), U_WMRSETVIEWPORTEXT_set(pt(0, 5)),
          U_WMRSCALEWINDOWEXT_set(pt(0, 0), pt(3, 3)), U_WMRSCALEVIEWPORTEXT_set(pt(1, 1), pt(0, 0))},
         rect16(10, 10, 20, 20), QRect(10, 10, 10, 10)},
        {"scale window extent", {U_WMRSCALEWINDOWEXT_set(pt(1, 1), pt(2, 2))}, rect16(20, 20, 40, 40),
         QRect(10, 10, 10, 10)},
    };
    for (const Case &c : cases) {
        Wmf wmf(Placeable{0, 0, 96, 96, 96});
        wmf.noPen().brush(kRed);
        for (char *record : c.setup)
            wmf.add(record);
        wmf.add(U_WMRRECTANGLE_set(c.box));
        const Bitmap b = wmf.draw();
        EXPECT_TRUE(allColour(b, kRed, c.expected)) << c.name;
        EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 96, 96)), c.expected.width() * c.expected.height()) << c.name;
    }
}

TEST(WmfState, SaveAndRestore)
{
    struct Case {
        const char *name;
        std::vector<std::int16_t> restores;
        QRgb expected;
    };
    // Brush red, save, green, save, blue, then restores.
    const Case cases[] = {
        {"latest", {-1}, kGreen},        {"two back", {-2}, kRed},
        {"absolute first", {1}, kRed},   {"absolute second", {2}, kGreen},
        {"beyond the saves", {-3}, kBlue}, {"absolute beyond", {3}, kBlue},
        {"more restores than saves", {-1, -1, -1, -1}, kRed},
    };
    for (const Case &c : cases) {
        Wmf wmf;
        wmf.noPen().brush(kRed).add(U_WMRSAVEDC_set()).brush(kGreen).add(U_WMRSAVEDC_set()).brush(kBlue);
        for (const std::int16_t r : c.restores)
            wmf.add(U_WMRRESTOREDC_set(r));
        wmf.rect(10, 10, 20, 20);
        EXPECT_EQ(wmf.draw().pixel(15, 15), c.expected) << c.name;
    }
}

TEST(WmfObjects, CreationTakesTheLowestFreeSlot)
{
    Wmf wmf;
    wmf.noPen();                                                                          // slot 0
    wmf.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kRed), 0)));   // slot 1
    wmf.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kGreen), 0))); // slot 2
    wmf.add(U_WMRDELETEOBJECT_set(1));
    wmf.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kBlue), 0))); // slot 1 again
    wmf.add(U_WMRSELECTOBJECT_set(1)).rect(0, 0, 10, 10);
    wmf.add(U_WMRSELECTOBJECT_set(2)).rect(10, 0, 20, 10);
    // Deleted, twice, then selected: the selection stays green.
    wmf.add(U_WMRDELETEOBJECT_set(2)).add(U_WMRDELETEOBJECT_set(2)).add(U_WMRSELECTOBJECT_set(2));
    wmf.add(U_WMRSELECTOBJECT_set(999)).add(U_WMRDELETEOBJECT_set(65535)).rect(20, 0, 30, 10);
    const Bitmap b = wmf.draw();
    EXPECT_EQ(b.pixel(5, 5), kBlue);
    EXPECT_EQ(b.pixel(15, 5), kGreen);
    EXPECT_EQ(b.pixel(25, 5), kGreen);
}

TEST(WmfObjects, ShortCreationRecordsStillTakeTheirSlot)
{
    Wmf wmf;
    wmf.noPen();                                           // slot 0
    wmf.raw(0x02FC /* CREATEBRUSHINDIRECT */, Bytes().u16(0)); // slot 1, unreadable
    wmf.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kRed), 0))); // slot 2
    wmf.add(U_WMRSELECTOBJECT_set(2)).rect(0, 0, 10, 10);
    wmf.add(U_WMRSELECTOBJECT_set(1)).rect(10, 0, 20, 10); // a placeholder selects nothing
    const Bitmap b = wmf.draw();
    EXPECT_EQ(b.pixel(5, 5), kRed);
    EXPECT_EQ(b.pixel(15, 5), kRed);
}

TEST(WmfClip, ClipRectanglesAndRegions)
{
    // A region object of one scan with two spans: x 0..10 and 20..30 on rows 0..10.
    const Bytes region = Bytes().i16(0).i16(6).i32(0).i16(0).i16(1).i16(0).i16(0).i16(0).i16(30).i16(10)
                             .u16(4).i16(0).i16(10).i16(0).i16(10).i16(20).i16(30).u16(4);
    Wmf wmf;
    wmf.noPen();                       // slot 0
    wmf.raw(kCreateRegion, region);    // slot 1
    wmf.take();
    wmf.brush(kRed);                   // slot 2
    wmf.raw(kFillRegion, Bytes().u16(1).u16(2));
    wmf.add(U_WMRINTERSECTCLIPRECT_set(rect16(40, 40, 80, 80)));
    wmf.add(U_WMREXCLUDECLIPRECT_set(rect16(50, 50, 60, 60)));
    wmf.brush(kGreen).rect(0, 30, 96, 96);
    wmf.raw(kSelectClipRegion, Bytes().u16(1)); // the region replaces the clip
    wmf.brush(kBlue).rect(0, 0, 96, 8);
    const Bitmap b = wmf.draw();
    EXPECT_EQ(b.pixel(5, 9), kRed);
    EXPECT_EQ(b.pixel(15, 9), kBackground);
    EXPECT_EQ(b.pixel(25, 9), kRed);
    EXPECT_EQ(b.pixel(45, 45), kGreen);
    EXPECT_EQ(b.pixel(55, 55), kBackground);
    EXPECT_EQ(b.pixel(85, 85), kBackground);
    EXPECT_EQ(b.pixel(5, 5), kBlue);
    EXPECT_EQ(b.pixel(15, 5), kBackground);
    EXPECT_EQ(b.pixel(40, 5), kBackground);
}

// --- malformed files ---------------------------------------------------------

TEST(WmfMalformed, HeadersThatAreNoMetafilesOrEndEarly)
{
    const std::vector<std::uint8_t> placeable = redBox().bytes();
    const std::vector<std::uint8_t> plain = [] {
        Wmf w(std::nullopt);
        w.noPen().brush(kRed).rect(10, 10, 30, 20);
        return w.bytes();
    }();
    auto patched = [](std::vector<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
        bytes[offset] = std::uint8_t(value);
        bytes[offset + 1] = std::uint8_t(value >> 8);
        return bytes;
    };
    const std::string text = "Just some text in a file that claims to be a Windows metafile.";
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        const char *message;
    };
    const Case cases[] = {
        {"empty", {}, "Stream read error"},
        {"one byte", {1}, "Stream read error"},
        {"placeable key only", std::vector<std::uint8_t>(placeable.begin(), placeable.begin() + 4),
         "Stream read error"},
        {"ends inside the placeable header", std::vector<std::uint8_t>(placeable.begin(), placeable.begin() + 20),
         "Stream read error"},
        {"ends inside the header", std::vector<std::uint8_t>(placeable.begin(), placeable.begin() + 30),
         "Stream read error"},
        {"plain header cut short", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 10), "Stream read error"},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end()), "Metafile is not valid"},
        {"zero units per inch", patched(placeable, 14, 0), "Metafile is not valid"},
        {"type", patched(placeable, 22, 3), "Metafile is not valid"},
        {"header size", patched(placeable, 24, 10), "Metafile is not valid"},
        {"version", patched(plain, 4, 0x0200), "Metafile is not valid"},
        {"an EMF", {1, 0, 0, 0, 88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Metafile is not valid"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(testsupport::failureOf([&] { readWmfPicture(std::span<const std::uint8_t>(c.bytes)); }).toStdString(), c.message) << c.name;
}

TEST(WmfMalformed, HeaderCountsThatLieDoNotMatter)
{
    std::vector<std::uint8_t> bytes = redBox().bytes();
    // File size, object count and largest record of the META_HEADER.
    for (const std::size_t offset : {22 + 6, 22 + 10, 22 + 12})
        bytes[offset] = bytes[offset + 1] = 0xFF;
    bytes[22 + 8] = bytes[22 + 9] = 0xFF;
    EXPECT_TRUE(allColour(render(*readWmfPicture(std::span<const std::uint8_t>(bytes))), kRed, QRect(10, 10, 20, 10)));
}

TEST(WmfMalformed, BadRecordFramingEndsPlaybackAfterWhatCameBefore)
{
    const std::uint32_t sizes[] = {0, 1, 2, 0x10000, 0xFFFFFFFF};
    for (const std::uint32_t words : sizes) {
        Wmf wmf = redBox();
        wmf.raw(kRectangle, Bytes().i16(60).i16(60).i16(40).i16(40), words);
        wmf.brush(kGreen).rect(70, 70, 80, 80);
        const Bitmap b = wmf.draw();
        EXPECT_EQ(b.pixel(15, 15), kRed) << words;
        EXPECT_EQ(b.pixel(50, 50), kBackground) << words;
        EXPECT_EQ(b.pixel(75, 75), kBackground) << words;
    }
    // No META_EOF: what is there plays.
    std::vector<std::uint8_t> bytes = redBox().bytes();
    bytes.resize(bytes.size() - 6);
    EXPECT_EQ(render(*readWmfPicture(std::span<const std::uint8_t>(bytes))).pixel(15, 15), kRed);
}

TEST(WmfMalformed, RecordsWhoseContentsDoNotFitAreSkipped)
{
    const Bytes dib = quadDib();
    Bytes shortDib;
    shortDib.raw(std::span(dib.data()).first(50)); // header and part of the first row
    Bytes badDib = dib;
    badDib.data()[14] = 3; // bit count 3
    Bytes hugeDib = dib;
    hugeDib.data()[4] = hugeDib.data()[5] = hugeDib.data()[6] = 0xFF; // width 16 million
    hugeDib.data()[7] = 0x00;
    hugeDib.data()[8] = hugeDib.data()[9] = 0xFF;
    // RLE8, two colours, one run and then the end of the data: no end of line
    // or of bitmap.
    const Bytes rleCut = Bytes().u32(40).i32(4).i32(4).u16(1).u16(8).u32(1).u32(2).i32(0).i32(0).u32(2).u32(0)
                             .colour(0, 0, 0).colour(0, 0, 255).u8(4).u8(1);
    // RLE8 whose delta jumps far beyond the picture.
    const Bytes rleDelta = Bytes().u32(40).i32(4).i32(4).u16(1).u16(8).u32(1).u32(6).i32(0).i32(0).u32(2).u32(0)
                               .colour(0, 0, 0).colour(0, 0, 255).u8(0).u8(2).u8(255).u8(255).u8(0).u8(1);
    struct Case {
        const char *name;
        std::uint16_t function;
        Bytes params;
    };
    const Case cases[] = {
        {"RLE DIB cut short", kStretchDib,
         Bytes().u32(U_SRCCOPY).u16(0).i16(4).i16(4).i16(0).i16(0).i16(10).i16(10).i16(40).i16(40).raw(rleCut.data())},
        {"RLE DIB delta beyond the picture", kStretchDib,
         Bytes().u32(U_SRCCOPY).u16(0).i16(4).i16(4).i16(0).i16(0).i16(10).i16(10).i16(40).i16(40).raw(
             rleDelta.data())},
        {"polygon count past the record", kPolygon, Bytes().i16(30000).i16(0).i16(0)},
        {"polygon count negative", kPolygon, Bytes().i16(-5).i16(0).i16(0)},
        {"polypolygon counts past the record", kPolyPolygon, Bytes().u16(2).u16(3).u16(60000).i16(0).i16(0)},
        {"polypolygon polygon count past the record", kPolyPolygon, Bytes().u16(65535).u16(3)},
        {"text length past the record", kTextOut, Bytes().i16(3000).u8('H').u8('H').i16(0).i16(0)},
        {"text length negative", kTextOut, Bytes().i16(-1).i16(0).i16(0)},
        {"ext text length past the record", kExtTextOut, Bytes().i16(0).i16(0).i16(500).u16(0).u8('H').u8('H')},
        {"ext text rectangle missing", kExtTextOut, Bytes().i16(0).i16(0).i16(0).u16(6).i16(1)},
        {"DIB cut short", kStretchDib,
         Bytes().u32(U_SRCCOPY).u16(0).i16(2).i16(2).i16(0).i16(0).i16(10).i16(10).i16(40).i16(40).raw(
             shortDib.data())},
        {"DIB bit count 3", kStretchDib,
         Bytes().u32(U_SRCCOPY).u16(0).i16(2).i16(2).i16(0).i16(0).i16(10).i16(10).i16(40).i16(40).raw(
             badDib.data())},
        {"DIB beyond the pixel limit", kStretchDib,
         Bytes().u32(U_SRCCOPY).u16(0).i16(2).i16(2).i16(0).i16(0).i16(10).i16(10).i16(40).i16(40).raw(
             hugeDib.data())},
        {"DIB of palette indices", kStretchDib,
         Bytes().u32(U_SRCCOPY).u16(1).i16(2).i16(2).i16(0).i16(0).i16(10).i16(10).i16(40).i16(40).raw(dib.data())},
        {"set DIB to device without DIB", kSetDibToDev, Bytes().u16(0).u16(2).u16(0).i16(0).i16(0).i16(2).i16(2)},
        {"region scan count lies", kCreateRegion, Bytes().zeros(10).u16(5000).zeros(10).u16(2).i16(0).i16(9)},
        {"region scan past the record", kCreateRegion, Bytes().zeros(10).u16(1).zeros(10).u16(60000).i16(0).i16(9)},
        {"font name without its end", kCreateFontIndirect, Bytes().i16(-20).zeros(16).u8('A').u8('B')},
        {"font height at the extreme", kCreateFontIndirect, Bytes().i16(-32768).zeros(16).raw(Bytes().zeros(32).data())},
        {"escape", kEscape, Bytes().u16(9 /* ABORTDOC */).u16(4).u32(0xFFFFFFFF)},
        {"restore far back", kRestoreDc, Bytes().i16(-32768)},
        {"unknown record", 0x0777, Bytes().zeros(8)},
        {"rectangle at the extremes", kRectangle, Bytes().i16(32767).i16(32767).i16(-32768).i16(-32768)},
    };
    for (const Case &c : cases) {
        Wmf wmf = redBox();
        wmf.raw(c.function, c.params);
        wmf.add(U_WMRTEXTOUT_set(pt(50, 50), const_cast<char *>("H")));
        wmf.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kGreen), 0)));
        wmf.add(U_WMRSELECTOBJECT_set(wmf.take() + (c.function == kCreateRegion || c.function == kCreateFontIndirect)));
        wmf.rect(70, 70, 80, 80);
        const auto picture = wmf.read();
        const Bitmap b = render(*picture);
        EXPECT_EQ(b.pixel(15, 15), kRed) << c.name;
        EXPECT_EQ(b.pixel(75, 75), kGreen) << c.name; // playback went on
        EXPECT_FALSE(picture->displayImage().isNull()) << c.name;
    }
}

TEST(WmfMalformed, FuzzRegressionFilesLoadOrFailCleanly)
{
    testsupport::expectRegressionFilesLoadOrFailCleanly("wmf", readWmfPicture, 256);
}

TEST(WmfMalformed, ObjectTableAndNestingStayBounded)
{
    Wmf wmf = redBox(); // slots 0 and 1
    // 70000 creations: the table keeps 65536 and drops the rest.
    for (int i = 0; i < 70000; ++i)
        wmf.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kGreen), 0)));
    wmf.add(U_WMRSELECTOBJECT_set(65535)).rect(40, 40, 50, 50);
    for (int i = 0; i < 3000; ++i)
        wmf.add(U_WMRSAVEDC_set());
    wmf.add(U_WMRSELECTOBJECT_set(1));
    for (int i = 0; i < 4000; ++i)
        wmf.add(U_WMRRESTOREDC_set(-1));
    wmf.rect(60, 60, 70, 70);
    const Bitmap b = wmf.draw();
    EXPECT_EQ(b.pixel(15, 15), kRed);
    EXPECT_EQ(b.pixel(45, 45), kGreen);
    EXPECT_EQ(b.pixel(65, 65), kGreen);
}
