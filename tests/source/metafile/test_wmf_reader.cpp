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
using ::testing::StartsWith;

namespace {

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
constexpr std::uint16_t kCreatePatternBrush = 0x01F9;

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
    static constexpr PictureKind kKind = PictureKind::Metafile;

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
    // The file ends without META_EOF.
    Wmf &withoutEof()
    {
        eof_ = false;
        return *this;
    }
    // The 16-bit field at `offset` of the finished file becomes `value`.
    Wmf &patch16(std::size_t offset, std::uint16_t value)
    {
        patches_.push_back({offset, value, 2});
        return *this;
    }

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
        if (eof_)
            out.u32(3).u16(0); // META_EOF
        for (const Patch &p : patches_)
            patchLe(out.data(), p.offset, p.value, p.size);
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
    std::vector<Patch> patches_;
    std::uint16_t slots_ = 0;
    bool eof_ = true;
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

// The Bitmap16 header of a monochrome pattern brush: `width` x `height`
// pixels, `widthBytes` a row.
Bytes bitmap16(int width, int height, int widthBytes)
{
    return Bytes().i16(0).i16(std::int16_t(width)).i16(std::int16_t(height)).i16(std::int16_t(widthBytes)).u8(1).u8(1)
        .u32(0);
}

using Records = std::function<void(Wmf &)>;
using Case = FigureCase<Wmf>;

// Rows of pictures drawn from their records, one behaviour a table.
using WmfPlayback = FigureTest<Wmf>;

TEST_P(WmfPlayback, Draws)
{
    expectFigureCase(GetParam());
}

// --- size ------------------------------------------------------------------

std::vector<Case> sizeCases()
{
    const auto placeable = [](Placeable header) { return [=](Wmf &w) { w = Wmf(header); }; };
    return {
        // The placeable bounding box in its units per inch gives pixels at 96 dpi.
        {"twips", placeable({0, 0, 1440, 720, 1440}), {}, QSize(96, 48)},
        {"thousandths of an inch", placeable({0, 0, 1000, 2000, 1000}), {}, QSize(96, 192)},
        {"sizes round to whole pixels", placeable({100, 100, 600, 350, 576}), {}, QSize(83, 42)}, // 83.3, 41.7
        {"box around the origin", placeable({-50, -50, 50, 50, 96}), {}, QSize(100, 100)},
        {"no width leaves nothing to draw", placeable({0, 0, 0, 500, 96}), {}, QSize(0, 500)},
        {"reversed box is mirrored at the same size", placeable({300, 300, 0, 0, 96}), {}, QSize(300, 300)},
        // One inch in twips: the box's lower right quarter is the picture's.
        {"placeable bounding box is the window the picture shows",
         [](Wmf &w) {
             w = Wmf(Placeable{1000, 1000, 2440, 2440, 1440});
             w.noPen().brush(kRed).rect(1720, 1720, 2440, 2440);
         },
         filledExactly(QRect(48, 48, 48, 48), kRed), QSize(96, 96)},
        // The usual prologue: anisotropic mode, window origin and extent.
        {"placeable file keeps its mapping through SetMapMode anisotropic",
         [](Wmf &w) {
             w = Wmf(Placeable{0, 0, 1440, 1440, 1440});
             w.add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_WMRSETWINDOWORG_set(pt(0, 0)));
             w.add(U_WMRSETWINDOWEXT_set(pt(200, 200)));
             w.noPen().brush(kRed).rect(100, 0, 200, 100);
         },
         filledExactly(QRect(48, 0, 48, 48), kRed)},
        {"without placeable header the recorded window gives the size",
         [](Wmf &w) {
             w = Wmf(std::nullopt);
             w.add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_WMRSETWINDOWORG_set(pt(10, 10)));
             w.add(U_WMRSETWINDOWEXT_set(pt(200, 100)));
             w.noPen().brush(kRed).rect(10, 10, 20, 20);
         },
         filledExactly(QRect(0, 0, 10, 10), kRed, QRect(0, 0, 200, 100)), QSize(200, 100)},
        {"without placeable header or window the drawing's bounds give the size",
         [](Wmf &w) {
             w = Wmf(std::nullopt);
             w.noPen().brush(kRed).rect(20, 30, 60, 50);
         },
         {all(QRect(0, 0, 40, 20), kRed)}, QSize(40, 20)},
        // Nothing drawn: an empty picture, without a display image.
        {"without placeable header window or drawing the picture is empty", [](Wmf &w) { w = Wmf(std::nullopt); },
         {}, QSize(0, 0)},
    };
}
INSTANTIATE_TEST_SUITE_P(Size, WmfPlayback, ::testing::ValuesIn(sizeCases()), PhraseName());

// --- figures ---------------------------------------------------------------

std::vector<Case> figureCases()
{
    return {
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
        {"HatchedAndNullBrushesAndSetPixel",
         [](Wmf &w) {
             w.add(U_WMRSETBKMODE_set(U_TRANSPARENT)).noPen().brush(kBlue, U_BS_HATCHED, U_HS_HORIZONTAL);
             w.rect(0, 0, 32, 32);
             w.brush(kRed, U_BS_NULL).rect(40, 40, 60, 60);
             w.add(U_WMRSETPIXEL_set(cref(kGreen), pt(80, 80)));
         },
         {fullRows(QRect(0, 0, 32, 32), kBlue, 4), countIs(QRect(0, 0, 32, 32), kBlue, 4 * 32),
          at(50, 50, kBackground), at(80, 80, kGreen), at(81, 80, kBackground)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Figures, WmfPlayback, ::testing::ValuesIn(figureCases()), PhraseName());

// --- text ------------------------------------------------------------------

std::vector<Case> textCases()
{
    return {
        {"TextOutAndExtTextOut",
         [](Wmf &w) {
             w.add(U_WMRSETBKMODE_set(U_TRANSPARENT)).add(U_WMRSETTEXTCOLOR_set(cref(kBlue))).font(-20);
             w.add(U_WMRTEXTOUT_set(pt(10, 10), const_cast<char *>("HHH")));
             const std::int16_t dx[] = {30, 30};
             w.add(U_WMREXTTEXTOUT_set(pt(10, 60), 2, 0, "II", const_cast<std::int16_t *>(dx), rect16(0, 0, 0, 0)));
         },
         // The spacing array puts the second I 30 units after the first.
         {countAbove(QRect(10, 10, 45, 20), kBlue, 40), countIs(QRect(0, 0, 96, 10), kBlue, 0),
          countIs(QRect(0, 35, 96, 25), kBlue, 0), countAbove(QRect(8, 60, 10, 20), kBlue, 5),
          countAbove(QRect(38, 60, 10, 20), kBlue, 5), countIs(QRect(20, 60, 16, 30), kBlue, 0)}},
        // ETO_OPAQUE with its rectangle; a Windows-1252 byte (0x80, the euro).
        {"ExtTextOutOpaqueRectangleAndCodePage",
         [](Wmf &w) {
             w.add(U_WMRSETBKCOLOR_set(cref(kGreen))).add(U_WMRSETTEXTCOLOR_set(cref(kBlue))).font(-20);
             w.raw(kExtTextOut, Bytes().i16(10).i16(10).i16(1).u16(2).i16(0).i16(0).i16(40).i16(40).u8(0x80).u8(0));
         },
         {countAbove(QRect(0, 0, 40, 40), kGreen, 1000), countAbove(QRect(10, 10, 20, 20), kBlue, 10),
          at(41, 41, kBackground)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Text, WmfPlayback, ::testing::ValuesIn(textCases()), PhraseName());

// --- bitmaps ---------------------------------------------------------------

// The four colours of the 2 x 2 DIB stretched to 20 x 20 at (x, 10).
std::vector<PixelCheck> quadAt(int x)
{
    return {all(QRect(x, 10, 10, 10), kRed), all(QRect(x + 10, 10, 10, 10), kGreen),
            all(QRect(x, 20, 10, 10), kBlue), all(QRect(x + 10, 20, 10, 10), kWhite)};
}

std::vector<Case> bitmapCases()
{
    std::vector<PixelCheck> twoQuads = quadAt(10);
    for (const PixelCheck &c : quadAt(50))
        twoQuads.push_back(c);
    for (const PixelCheck &c : {at(80, 80, kBlue), at(81, 80, kBackground), at(35, 35, kBackground)})
        twoQuads.push_back(c);
    return {
        {"StretchDibAndDibStretchBlt",
         [](Wmf &w) {
             Bytes info, bits;
             dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, info, bits);
             const auto bmi = reinterpret_cast<const U_BITMAPINFO *>(info.data().data());
             const char *px = reinterpret_cast<const char *>(bits.data().data());
             w.add(U_WMRSTRETCHDIB_set(pt(10, 10), pt(20, 20), pt(0, 0), pt(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi,
                                       std::uint32_t(bits.size()), px));
             w.add(U_WMRDIBSTRETCHBLT_set(pt(50, 10), pt(20, 20), pt(0, 0), pt(2, 2), U_SRCCOPY, bmi,
                                          std::uint32_t(bits.size()), px));
             // DIBBITBLT names its source top-down: (0, 1) is blue.
             w.add(U_WMRDIBBITBLT_set(pt(80, 80), pt(1, 1), pt(0, 1), U_SRCCOPY, bmi, std::uint32_t(bits.size()), px));
         },
         twoQuads},
        {"SetDibToDevAndStretchDibSourceCountFromTheBottomRow",
         [](Wmf &w) {
             const Bytes dib = quadDib();
             // StretchDIBits source (0, 0) 1 x 1 of a bottom-up DIB: its lower left, blue.
             w.raw(kStretchDib, Bytes().u32(U_SRCCOPY).u16(0).i16(1).i16(1).i16(0).i16(0).i16(10).i16(10).i16(0).i16(
                                    0).raw(dib.data()));
             // SetDIBitsToDevice: colour usage, scans, start, y, x of the source,
             // height, width, then the destination.
             w.raw(kSetDibToDev,
                   Bytes().u16(0).u16(2).u16(0).i16(0).i16(0).i16(2).i16(2).i16(50).i16(50).raw(dib.data()));
         },
         {all(QRect(0, 0, 10, 10), kBlue), at(50, 50, kRed), at(51, 51, kWhite)}},
        {"PatBltAndPatternBrush",
         [](Wmf &w) {
             Bytes info, bits;
             dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, info, bits);
             w.add(U_WMRDIBCREATEPATTERNBRUSH_set(U_BS_DIBPATTERNPT, U_DIB_RGB_COLORS,
                                                  reinterpret_cast<const U_BITMAPINFO *>(info.data().data()),
                                                  std::uint32_t(bits.size()),
                                                  reinterpret_cast<const char *>(bits.data().data()), nullptr));
             w.add(U_WMRSELECTOBJECT_set(w.take()));
             w.add(U_WMRPATBLT_set(pt(0, 0), pt(8, 8), U_PATCOPY));
             w.brush(kGreen).add(U_WMRPATBLT_set(pt(20, 20), pt(10, 10), U_PATCOPY));
             w.add(U_WMRPATBLT_set(pt(40, 40), pt(10, 10), U_BLACKNESS));
         },
         {at(0, 0, kRed), at(1, 0, kGreen), at(2, 1, kBlue), at(3, 3, kWhite), all(QRect(20, 20, 10, 10), kGreen),
          all(QRect(40, 40, 10, 10), kBlack), at(35, 35, kBackground)}},
        // An 8 x 2 monochrome pattern after 18 ignored bytes, all bits set
        // (white, were they taken for the pattern): set bits paint white.
        {"MonochromePatternBrush",
         [](Wmf &w) {
             w.noPen();
             w.raw(kCreatePatternBrush, bitmap16(8, 2, 2).raw(std::vector<std::uint8_t>(18, 0xFF))
                                            .u8(0xF0).u8(0).u8(0x0F).u8(0));
             w.add(U_WMRSELECTOBJECT_set(w.take())).rect(0, 0, 16, 4);
         },
         // Tiled from the origin: rows 2 and 3 repeat rows 0 and 1, x 8 on repeats x 0 on.
         {all(QRect(0, 0, 4, 1), kWhite), all(QRect(4, 0, 4, 1), kBlack), all(QRect(0, 1, 4, 1), kBlack),
          all(QRect(4, 1, 4, 1), kWhite), all(QRect(8, 2, 4, 1), kWhite), all(QRect(12, 3, 4, 1), kWhite),
          at(13, 2, kBlack), at(20, 20, kBackground)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Bitmaps, WmfPlayback, ::testing::ValuesIn(bitmapCases()), PhraseName());

// --- mapping, state, objects ---------------------------------------------------

// Where a red fill of a logical box lands under mapping modes, origins and
// extents, in a 96 x 96 picture of 96 units an inch.
std::vector<Case> mappingCases()
{
    const auto boxAfter = [](const Records &setup, U_RECT16 box) {
        return [=](Wmf &w) {
            w.noPen().brush(kRed);
            setup(w);
            w.add(U_WMRRECTANGLE_set(box));
        };
    };
    return {
        {"window extent doubles the units", boxAfter([](Wmf &w) {
             w.add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_WMRSETWINDOWEXT_set(pt(192, 192)));
         }, rect16(20, 20, 40, 40)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"isotropic keeps the smaller scale", boxAfter([](Wmf &w) {
             w.add(U_WMRSETMAPMODE_set(U_MM_ISOTROPIC)).add(U_WMRSETWINDOWEXT_set(pt(192, 96)));
         }, rect16(20, 20, 40, 40)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"offset window origin", boxAfter([](Wmf &w) {
             w.add(U_WMRSETWINDOWORG_set(pt(5, 5))).add(U_WMROFFSETWINDOWORG_set(pt(5, 5)));
         }, rect16(20, 20, 30, 30)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"viewport origin", boxAfter([](Wmf &w) { w.add(U_WMRSETVIEWPORTORG_set(pt(3, 4))); }, rect16(10, 10, 20, 20)),
         filledExactly(QRect(13, 14, 10, 10), kRed)},
        {"MM_TEXT drops the box's scale",
         boxAfter([](Wmf &w) { w.add(U_WMRSETMAPMODE_set(U_MM_TEXT)); }, rect16(10, 10, 20, 20)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"zero extents and scales are refused", boxAfter([](Wmf &w) {
             w.add(U_WMRSETWINDOWEXT_set(pt(0, 0))).add(U_WMRSETVIEWPORTEXT_set(pt(0, 5)));
             w.add(U_WMRSCALEWINDOWEXT_set(pt(0, 0), pt(3, 3))).add(U_WMRSCALEVIEWPORTEXT_set(pt(1, 1), pt(0, 0)));
         }, rect16(10, 10, 20, 20)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"scale window extent",
         boxAfter([](Wmf &w) { w.add(U_WMRSCALEWINDOWEXT_set(pt(1, 1), pt(2, 2))); }, rect16(20, 20, 40, 40)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
    };
}
INSTANTIATE_TEST_SUITE_P(Mapping, WmfPlayback, ::testing::ValuesIn(mappingCases()), PhraseName());

std::vector<Case> stateCases()
{
    // Brush red, save, green, save, blue, then `restores` and a box at (10, 10).
    const auto restoring = [](std::vector<std::int16_t> restores) {
        return [=](Wmf &w) {
            w.noPen().brush(kRed).add(U_WMRSAVEDC_set()).brush(kGreen).add(U_WMRSAVEDC_set()).brush(kBlue);
            for (const std::int16_t r : restores)
                w.add(U_WMRRESTOREDC_set(r));
            w.rect(10, 10, 20, 20);
        };
    };
    const auto boxIs = [](QRgb colour) { return std::vector<PixelCheck>{at(15, 15, colour)}; };
    return {
        {"latest", restoring({-1}), boxIs(kGreen)},
        {"two back", restoring({-2}), boxIs(kRed)},
        {"absolute first", restoring({1}), boxIs(kRed)},
        {"absolute second", restoring({2}), boxIs(kGreen)},
        {"beyond the saves", restoring({-3}), boxIs(kBlue)},
        {"absolute beyond", restoring({3}), boxIs(kBlue)},
        {"more restores than saves", restoring({-1, -1, -1, -1}), boxIs(kRed)},
    };
}
INSTANTIATE_TEST_SUITE_P(SaveAndRestore, WmfPlayback, ::testing::ValuesIn(stateCases()), PhraseName());

std::vector<Case> objectCases()
{
    return {
        {"creation takes the lowest free slot",
         [](Wmf &w) {
             w.noPen();                                                                          // slot 0
             w.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kRed), 0)));   // slot 1
             w.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kGreen), 0))); // slot 2
             w.add(U_WMRDELETEOBJECT_set(1));
             w.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kBlue), 0))); // slot 1 again
             w.add(U_WMRSELECTOBJECT_set(1)).rect(0, 0, 10, 10);
             w.add(U_WMRSELECTOBJECT_set(2)).rect(10, 0, 20, 10);
             // Deleted, twice, then selected: the selection stays green.
             w.add(U_WMRDELETEOBJECT_set(2)).add(U_WMRDELETEOBJECT_set(2)).add(U_WMRSELECTOBJECT_set(2));
             w.add(U_WMRSELECTOBJECT_set(999)).add(U_WMRDELETEOBJECT_set(65535)).rect(20, 0, 30, 10);
         },
         {at(5, 5, kBlue), at(15, 5, kGreen), at(25, 5, kGreen)}},
        {"short creation records still take their slot",
         [](Wmf &w) {
             w.noPen();                                                  // slot 0
             w.raw(0x02FC /* CREATEBRUSHINDIRECT */, Bytes().u16(0));    // slot 1, unreadable
             w.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kRed), 0))); // slot 2
             w.add(U_WMRSELECTOBJECT_set(2)).rect(0, 0, 10, 10);
             w.add(U_WMRSELECTOBJECT_set(1)).rect(10, 0, 20, 10); // a placeholder selects nothing
         },
         {at(5, 5, kRed), at(15, 5, kRed)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Objects, WmfPlayback, ::testing::ValuesIn(objectCases()), PhraseName());

std::vector<Case> clipCases()
{
    return {
        {"clip rectangles and regions",
         [](Wmf &w) {
             // A region object of one scan with two spans: x 0..10 and 20..30 on rows 0..10.
             const Bytes region = Bytes().i16(0).i16(6).i32(0).i16(0).i16(1).i16(0).i16(0).i16(0).i16(30).i16(10)
                                      .u16(4).i16(0).i16(10).i16(0).i16(10).i16(20).i16(30).u16(4);
             w.noPen();                    // slot 0
             w.raw(kCreateRegion, region); // slot 1
             w.take();
             w.brush(kRed); // slot 2
             w.raw(kFillRegion, Bytes().u16(1).u16(2));
             w.add(U_WMRINTERSECTCLIPRECT_set(rect16(40, 40, 80, 80)));
             w.add(U_WMREXCLUDECLIPRECT_set(rect16(50, 50, 60, 60)));
             w.brush(kGreen).rect(0, 30, 96, 96);
             w.raw(kSelectClipRegion, Bytes().u16(1)); // the region replaces the clip
             w.brush(kBlue).rect(0, 0, 96, 8);
         },
         {at(5, 9, kRed), at(15, 9, kBackground), at(25, 9, kRed), at(45, 45, kGreen), at(55, 55, kBackground),
          at(85, 85, kBackground), at(5, 5, kBlue), at(15, 5, kBackground), at(40, 5, kBackground)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Clip, WmfPlayback, ::testing::ValuesIn(clipCases()), PhraseName());

// --- malformed files ---------------------------------------------------------

// Bytes the reader refuses, and its message.
class WmfRefusal : public MessageTest {};

TEST_P(WmfRefusal, GivesTheMessage)
{
    expectMessageCase(readWmfPicture, GetParam(), "wmf");
}

std::vector<MessageCase> headerMessageCases()
{
    const std::vector<std::uint8_t> placeable = redBox().bytes();
    const auto plain = [] {
        Wmf w(std::nullopt);
        w.noPen().brush(kRed).rect(10, 10, 30, 20);
        return w;
    };
    const auto first = [](const std::vector<std::uint8_t> &bytes, std::size_t n) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(n));
    };
    const std::string text = "Just some text in a file that claims to be a Windows metafile.";
    const char *const readError = "Stream read error";
    const char *const notValid = "Metafile is not valid";
    // 32767 x 32767 pixels from a 96-dpi box, and from a recorded window.
    Wmf windowed(std::nullopt);
    windowed.add(U_WMRSETWINDOWEXT_set(pt(32767, 32767)));
    return {
        {"empty", {}, readError},
        {"one byte", {1}, readError},
        {"placeable key only", first(placeable, 4), readError},
        {"ends inside the placeable header", first(placeable, 20), readError},
        {"ends inside the header", first(placeable, 30), readError},
        {"plain header cut short", first(plain().bytes(), 10), readError},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end()), notValid},
        {"zero units per inch", redBox().patch16(14, 0).bytes(), notValid},
        {"type", redBox().patch16(22, 3).bytes(), notValid},
        {"header size", redBox().patch16(24, 10).bytes(), notValid},
        {"version", plain().patch16(4, 0x0200).bytes(), notValid},
        {"an EMF", {1, 0, 0, 0, 88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, notValid},
        {"huge placeable box", Wmf(Placeable{-32767, -32767, 32767, 32767, 192}).bytes(), StartsWith("Picture of ")},
        {"huge recorded window", windowed.bytes(), StartsWith("Picture of ")},
    };
}
INSTANTIATE_TEST_SUITE_P(Headers, WmfRefusal, ::testing::ValuesIn(headerMessageCases()), PhraseName());

// Files that go wrong after their header play what they can.
std::vector<Case> malformedPlaybackCases()
{
    const auto framedBy = [](const char *name, std::uint32_t words) {
        return badlyFramed(name, redBox(), kRectangle, Bytes().i16(60).i16(60).i16(40).i16(40), words);
    };
    return {
        // File size, object count and largest record of the META_HEADER.
        {"header counts that lie do not matter",
         [](Wmf &w) { w = redBox().patch16(22 + 6, 0xFFFF).patch16(22 + 8, 0xFFFF).patch16(22 + 10, 0xFFFF).patch16(22 + 12, 0xFFFF); },
         {all(QRect(10, 10, 20, 10), kRed)}},
        framedBy("record size 0", 0),
        framedBy("record size 1", 1),
        framedBy("record size 2", 2),
        framedBy("record size 65536", 0x10000),
        framedBy("record size 2 to the 32 less 1", 0xFFFFFFFF),
        {"file without META_EOF plays what it has", [](Wmf &w) { w = redBox().withoutEof(); }, {at(15, 15, kRed)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Malformed, WmfPlayback, ::testing::ValuesIn(malformedPlaybackCases()), PhraseName());

// A record whose contents do not fit is skipped: what came before it (the
// red box) and what comes after it (a text and a green box) are drawn.
Case skipped(const char *name, std::uint16_t function, const Bytes &params)
{
    return {name,
            [=](Wmf &w) {
                w = redBox();
                w.raw(function, params);
                w.add(U_WMRTEXTOUT_set(pt(50, 50), const_cast<char *>("H")));
                w.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kGreen), 0)));
                // Regions and fonts take a slot even when they cannot be read.
                w.add(U_WMRSELECTOBJECT_set(w.take() + (function == kCreateRegion || function == kCreateFontIndirect)));
                w.rect(70, 70, 80, 80);
            },
            {at(15, 15, kRed), at(75, 75, kGreen)}};
}

std::vector<Case> skippedCases()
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
    // META_STRETCHDIB of a `width` x `height` source in colour `usage`,
    // drawn 10 x 10 at (40, 40), then `dibBytes`.
    const auto stretchDib = [](int width, int height, const Bytes &dibBytes, std::uint16_t usage = 0) {
        return Bytes().u32(U_SRCCOPY).u16(usage).i16(std::int16_t(height)).i16(std::int16_t(width)).i16(0).i16(0)
            .i16(10).i16(10).i16(40).i16(40).raw(dibBytes.data());
    };
    // A pattern brush whose record ends before its pattern does: it takes
    // its slot (2), and selecting that slot leaves the red brush selected.
    const auto shortPatternBrush = [](const char *name, const Bytes &params) -> Case {
        return {name,
                [=](Wmf &w) {
                    w = redBox();
                    w.raw(kCreatePatternBrush, params);
                    w.add(U_WMRSELECTOBJECT_set(w.take())).rect(40, 40, 50, 50);
                    w.brush(kGreen).rect(70, 70, 80, 80);
                },
                {at(15, 15, kRed), all(QRect(40, 40, 10, 10), kRed), at(75, 75, kGreen)}};
    };
    return {
        shortPatternBrush("pattern brush without its reserved bytes", bitmap16(8, 2, 2).zeros(4)),
        shortPatternBrush("pattern brush cut in its pattern", bitmap16(8, 2, 2).zeros(18 + 2)),
        shortPatternBrush("pattern brush cut in its header", Bytes().i16(0).i16(8).i16(2)),
        skipped("RLE DIB cut short", kStretchDib, stretchDib(4, 4, rleCut)),
        skipped("RLE DIB delta beyond the picture", kStretchDib, stretchDib(4, 4, rleDelta)),
        skipped("polygon count past the record", kPolygon, Bytes().i16(30000).i16(0).i16(0)),
        skipped("polygon count negative", kPolygon, Bytes().i16(-5).i16(0).i16(0)),
        skipped("polypolygon counts past the record", kPolyPolygon, Bytes().u16(2).u16(3).u16(60000).i16(0).i16(0)),
        skipped("polypolygon polygon count past the record", kPolyPolygon, Bytes().u16(65535).u16(3)),
        skipped("text length past the record", kTextOut, Bytes().i16(3000).u8('H').u8('H').i16(0).i16(0)),
        skipped("text length negative", kTextOut, Bytes().i16(-1).i16(0).i16(0)),
        skipped("ext text length past the record", kExtTextOut, Bytes().i16(0).i16(0).i16(500).u16(0).u8('H').u8('H')),
        skipped("ext text rectangle missing", kExtTextOut, Bytes().i16(0).i16(0).i16(0).u16(6).i16(1)),
        skipped("DIB cut short", kStretchDib, stretchDib(2, 2, shortDib)),
        skipped("DIB bit count 3", kStretchDib, stretchDib(2, 2, badDib)),
        skipped("DIB beyond the pixel limit", kStretchDib, stretchDib(2, 2, hugeDib)),
        skipped("DIB of palette indices", kStretchDib, stretchDib(2, 2, dib, 1)),
        skipped("set DIB to device without DIB", kSetDibToDev, Bytes().u16(0).u16(2).u16(0).i16(0).i16(0).i16(2).i16(2)),
        skipped("region scan count lies", kCreateRegion, Bytes().zeros(10).u16(5000).zeros(10).u16(2).i16(0).i16(9)),
        skipped("region scan past the record", kCreateRegion, Bytes().zeros(10).u16(1).zeros(10).u16(60000).i16(0).i16(9)),
        skipped("font name without its end", kCreateFontIndirect, Bytes().i16(-20).zeros(16).u8('A').u8('B')),
        skipped("font height at the extreme", kCreateFontIndirect,
         Bytes().i16(-32768).zeros(16).raw(Bytes().zeros(32).data())),
        skipped("escape", kEscape, Bytes().u16(9 /* ABORTDOC */).u16(4).u32(0xFFFFFFFF)),
        skipped("restore far back", kRestoreDc, Bytes().i16(-32768)),
        skipped("unknown record", 0x0777, Bytes().zeros(8)),
        skipped("rectangle at the extremes", kRectangle, Bytes().i16(32767).i16(32767).i16(-32768).i16(-32768)),
    };
}
INSTANTIATE_TEST_SUITE_P(SkippedRecords, WmfPlayback, ::testing::ValuesIn(skippedCases()), PhraseName());

TEST(WmfMalformed, FuzzRegressionFilesLoadOrFailCleanly)
{
    testsupport::expectRegressionFilesLoadOrFailCleanly("wmf", readWmfPicture, 256);
}

// --- limits ------------------------------------------------------------------

std::vector<Case> limitCases()
{
    return {
        {"object table and nesting stay bounded",
         [](Wmf &w) {
             w = redBox(); // slots 0 and 1
             // 70000 creations: the table keeps 65536 and drops the rest.
             for (int i = 0; i < 70000; ++i)
                 w.add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(U_BS_SOLID, cref(kGreen), 0)));
             w.add(U_WMRSELECTOBJECT_set(65535)).rect(40, 40, 50, 50);
             for (int i = 0; i < 3000; ++i)
                 w.add(U_WMRSAVEDC_set());
             w.add(U_WMRSELECTOBJECT_set(1));
             for (int i = 0; i < 4000; ++i)
                 w.add(U_WMRRESTOREDC_set(-1));
             w.rect(60, 60, 70, 70);
         },
         {at(15, 15, kRed), at(45, 45, kGreen), at(65, 65, kGreen)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Limits, WmfPlayback, ::testing::ValuesIn(limitCases()), PhraseName());

} // namespace
