// Enhanced metafiles: records written with libuemf's record builders (an
// independent reading of the format), malformed ones byte by byte.
#include "source/metafile/emf_reader.h"

#include "core/failure.h"
#include "source/metafile/metafile_fixture.h"
#include "source/metafile/metafile_picture.h"
#include "support/regression_files.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>
#include <uemf.h>

#include <cmath>
#include <functional>
#include <set>
#include <limits>

using namespace metafixture;

namespace {

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;

U_COLORREF cref(QRgb c)
{
    return colorref3_set(std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c)));
}

U_RECTL rectl(int l, int t, int r, int b)
{
    return U_RECTL{l, t, r, b};
}

U_POINTL pointl(int x, int y)
{
    return U_POINTL{x, y};
}

// An EMF in the making. The default reference device is a 96-dpi screen
// (960 pixels on 254 mm) and the frame one inch square: 96 x 96 pixels, one
// logical unit a pixel.
class Emf {
public:
    explicit Emf(U_RECTL frame = rectl(0, 0, 2540, 2540), U_SIZEL device = {960, 960}, U_SIZEL mm = {254, 254},
                 U_RECTL bounds = rectl(0, 0, 95, 95))
    {
        add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, mm, 0));
    }

    // Appends a record made by libuemf and frees it.
    Emf &add(char *record)
    {
        EXPECT_NE(record, nullptr);
        std::uint32_t size;
        std::memcpy(&size, record + 4, 4);
        bytes_.insert(bytes_.end(), record, record + size);
        std::free(record);
        return *this;
    }
    // A record written by hand: type, size, then `params`.
    Emf &raw(std::uint32_t type, const Bytes &params, std::optional<std::uint32_t> size = std::nullopt)
    {
        Bytes r;
        r.u32(type).u32(size.value_or(std::uint32_t(8 + params.size()))).raw(params.data());
        bytes_.insert(bytes_.end(), r.data().begin(), r.data().end());
        return *this;
    }

    // Creates and selects objects in slots of their own.
    Emf &brush(QRgb colour, std::uint32_t style = U_BS_SOLID, std::uint32_t hatch = 0)
    {
        const std::uint32_t index = next_++;
        add(U_EMRCREATEBRUSHINDIRECT_set(index, logbrush_set(style, cref(colour), std::int32_t(hatch))));
        return add(U_EMRSELECTOBJECT_set(index));
    }
    Emf &pen(QRgb colour, int width = 0, std::uint32_t style = U_PS_SOLID)
    {
        const std::uint32_t index = next_++;
        add(U_EMRCREATEPEN_set(index, logpen_set(style, U_POINT{width, 0}, cref(colour))));
        return add(U_EMRSELECTOBJECT_set(index));
    }
    Emf &noPen() { return add(U_EMRSELECTOBJECT_set(U_NULL_PEN)); }
    Emf &font(int height, const char *face = "DejaVu Sans", int escapement = 0)
    {
        const std::uint32_t index = next_++;
        std::uint16_t *name = U_Utf8ToUtf16le(face, 0, nullptr);
        U_LOGFONT lf = logfont_set(height, 0, escapement, escapement, 400, 0, 0, 0, 0, 0, 0, 0, 0, name);
        std::free(name);
        add(U_EMREXTCREATEFONTINDIRECTW_set(index, reinterpret_cast<const char *>(&lf), nullptr));
        return add(U_EMRSELECTOBJECT_set(index));
    }
    Emf &rect(int l, int t, int r, int b) { return add(U_EMRRECTANGLE_set(rectl(l, t, r, b))); }
    std::uint32_t nextObject() const { return next_; }

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out = bytes_;
        Bytes eof;
        eof.u32(14).u32(20).u32(0).u32(16).u32(20);
        out.insert(out.end(), eof.data().begin(), eof.data().end());
        return out;
    }
    std::unique_ptr<Picture> read() const
    {
        const std::vector<std::uint8_t> b = bytes();
        keepAsSeed(b, "emf");
        return readEmfPicture(std::span<const std::uint8_t>(b));
    }
    Bitmap draw() const { return render(*read()); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t next_ = 1;
};

// A red rectangle (10,10)-(30,20) without outline.
Emf redBox()
{
    Emf emf;
    emf.noPen().brush(kRed).rect(10, 10, 30, 20);
    return emf;
}

// ExtTextOutW of `text` at (x, y), with optional spacing and rectangle.
char *textRecord(const char *text, int x, int y, std::uint32_t options = 0, U_RECTL rect = rectl(0, 0, -1, -1),
                 std::vector<std::uint32_t> dx = {})
{
    size_t length = 0;
    std::uint16_t *wide = U_Utf8ToUtf16le(text, 0, &length);
    if (dx.empty())
        dx.assign(length, 14); // what a 20-unit sans face advances, roughly
    char *emrtext = emrtext_set(pointl(x, y), U_NUM_STR(length), 2, wide, options, rect, dx.data());
    std::free(wide);
    char *record = U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(emrtext));
    std::free(emrtext);
    return record;
}

} // namespace

// --- size ------------------------------------------------------------------

TEST(EmfSize, FrameInHundredthsOfMillimetresGivesPixelsAt96Dpi)
{
    struct Case {
        U_RECTL frame;
        int width, height;
    };
    const Case cases[] = {
        {rectl(0, 0, 2540, 2540), 96, 96},
        {rectl(0, 0, 2540, 1270), 96, 48},
        {rectl(100, 200, 100 + 5080, 200 + 2540), 192, 96},
        {rectl(0, 0, 21000, 29700), 794, 1123}, // A4
        {rectl(2540, 0, 0, 2540), 96, 96},      // right of left: mirrored, same size
    };
    for (const Case &c : cases) {
        const auto picture = Emf(c.frame).read();
        EXPECT_EQ(picture->kind(), PictureKind::EnhancedMetafile);
        EXPECT_EQ(picture->width(), c.width) << c.frame.right;
        EXPECT_EQ(picture->height(), c.height) << c.frame.bottom;
        EXPECT_EQ(picture->surface(), nullptr);
    }
}

TEST(EmfSize, FrameWithoutAreaFallsBackToInclusiveBounds)
{
    Emf emf(rectl(0, 0, 0, 0), {960, 960}, {254, 254}, rectl(10, 20, 59, 39));
    emf.noPen().brush(kRed).rect(10, 20, 20, 30);
    const auto picture = emf.read();
    EXPECT_EQ(picture->width(), 50);
    EXPECT_EQ(picture->height(), 20);
    // The bounds' top-left corner is the picture's origin.
    const Bitmap b = render(*picture);
    EXPECT_TRUE(allColour(b, kRed, QRect(0, 0, 10, 10)));
    EXPECT_EQ(b.pixel(10, 0), kBackground);
}

TEST(EmfSize, ReferenceDeviceResolutionScalesTheDrawing)
{
    // A 300-dpi reference device (A4 at 2480 x 3508 pixels): 150 device
    // pixels are half an inch, 48 picture pixels.
    Emf emf(rectl(0, 0, 2540, 2540), {2480, 3508}, {210, 297});
    emf.noPen().brush(kRed).rect(0, 0, 150, 150);
    const Bitmap b = emf.draw();
    ASSERT_EQ(b.width(), 96);
    EXPECT_EQ(b.pixel(46, 46), kRed);
    EXPECT_EQ(b.pixel(50, 50), kBackground);
}

TEST(EmfSize, HugeFrameFailsWithTheLimitItPasses)
{
    const struct {
        U_RECTL frame;
        const char *limit;
    } cases[] = {
        {rectl(0, 0, 2000000000, 2000000000), "(at most 268435456 pixels)"},
        // Few pixels, but rows longer than a picture can hold.
        {rectl(0, 0, 2000000000, 20), "(at most 67108863 pixels wide)"},
    };
    for (const auto &c : cases) {
        const QString message = testsupport::failureOf([&] { Emf(c.frame).read(); });
        EXPECT_TRUE(message.startsWith("Picture of ") && message.endsWith(c.limit)) << message.toStdString();
    }
}

// --- figures ---------------------------------------------------------------

TEST(EmfDraw, FiguresDrawTheirPixels)
{
    expectFigureCases<Emf>({
        {"FilledRectangleHasTheBrushColourAndLeavesTheBackground",
         [](Emf &e) { e.noPen().brush(kRed).rect(10, 10, 30, 20); },
         // GDI fills [left, right) x [top, bottom).
         {all(QRect(10, 10, 20, 10), kRed), countIs(QRect(0, 0, 96, 96), kRed, 200), at(9, 10, kBackground),
          at(30, 15, kBackground), at(15, 20, kBackground)}},
        {"RectangleOutlineUsesThePenInsideTheBox",
         [](Emf &e) { e.pen(kBlue).add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH)).rect(10, 10, 30, 20); },
         {at(10, 10, kBlue), at(29, 19, kBlue), at(20, 10, kBlue), at(20, 15, kBackground) /* null brush */,
          at(30, 20, kBackground)}},
        {"WidePenCoversItsWidth",
         [](Emf &e) {
             e.pen(kBlue, 6).add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH));
             const U_POINTL line[] = {pointl(10, 50), pointl(80, 50)};
             e.add(U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
         },
         {at(40, 48, kBlue), at(40, 52, kBlue), at(40, 56, kBackground)}},
        {"PenWiderThanTheRasteriserTakesIsClamped",
         [](Emf &e) {
             e.pen(kBlue, 2000000000).add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH));
             const U_POINTL line[] = {pointl(0, 0), pointl(1, 0)};
             e.add(U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
         },
         {all(QRect(0, 0, 96, 96), kBlue)}},
        {"EllipseFillsItsCentreNotItsCorners",
         [](Emf &e) { e.noPen().brush(kGreen).add(U_EMRELLIPSE_set(rectl(10, 10, 50, 50))); },
         {at(30, 30, kGreen), at(30, 12, kGreen), at(11, 11, kBackground), at(48, 48, kBackground)}},
        {"RoundRectArcChordAndPie",
         [](Emf &e) {
             e.noPen().brush(kRed).add(U_EMRROUNDRECT_set(rectl(0, 0, 40, 40), U_SIZEL{20, 20}));
             // Pie and chord of the box (50,0)-(90,40) from the right (3 o'clock)
             // counter-clockwise to the top: the upper right quarter.
             e.brush(kGreen).add(U_EMRPIE_set(rectl(50, 0, 90, 40), pointl(90, 20), pointl(70, 0)));
             e.brush(kBlue).add(U_EMRCHORD_set(rectl(0, 50, 40, 90), pointl(40, 70), pointl(20, 50)));
             e.pen(kBlack).add(U_EMRARC_set(rectl(50, 50, 90, 90), pointl(90, 70), pointl(70, 50)));
         },
         {at(20, 20, kRed), at(1, 1, kBackground) /* rounded corner */, at(20, 1, kRed), at(78, 12, kGreen),
          at(62, 28, kBackground), at(62, 12, kBackground), at(33, 58, kBlue),
          at(22, 68, kBackground) /* beyond the chord's straight edge */,
          // The arc passes the upper right quarter only.
          countAbove(QRect(70, 50, 21, 21), kBlack, 10), countIs(QRect(50, 71, 40, 19), kBlack, 0)}},
        {"ArcDirectionClockwise",
         [](Emf &e) {
             e.add(U_EMRSETARCDIRECTION_set(2)).noPen().brush(kGreen);
             e.add(U_EMRPIE_set(rectl(0, 0, 80, 80), pointl(80, 40), pointl(40, 0)));
         },
         // Clockwise from 3 o'clock round to 12: three quarters.
         {at(60, 20, kBackground), at(20, 20, kGreen), at(20, 60, kGreen), at(60, 60, kGreen)}},
        {"BezierAndPolylineToFollowTheCurrentPosition",
         [](Emf &e) {
             e.pen(kBlue);
             e.add(U_EMRMOVETOEX_set(pointl(10, 10)));
             const U_POINTL to[] = {pointl(80, 10), pointl(80, 40)};
             e.add(U_EMRPOLYLINETO_set(U_RCL_DEF, 2, to));
             const U_POINTL curve[] = {pointl(80, 80), pointl(10, 80), pointl(10, 60)};
             e.add(U_EMRPOLYBEZIERTO_set(U_RCL_DEF, 3, curve));
             e.add(U_EMRLINETO_set(pointl(40, 60)));
         },
         {at(45, 10, kBlue), at(80, 25, kBlue), at(25, 60, kBlue) /* the line from the curve's end */,
          countAbove(QRect(20, 62, 50, 20), kBlue, 20)}},
    });
}

TEST(EmfDraw, PolygonsAndPolylinesIn32And16BitForms)
{
    const U_POINTL triangle[] = {pointl(10, 10), pointl(80, 10), pointl(10, 80)};
    const U_POINT16 triangle16[] = {{10, 10}, {80, 10}, {10, 80}};
    for (const bool small : {false, true}) {
        Emf emf;
        emf.noPen().brush(kRed);
        emf.add(small ? U_EMRPOLYGON16_set(U_RCL_DEF, 3, triangle16) : U_EMRPOLYGON_set(U_RCL_DEF, 3, triangle));
        emf.pen(kBlue);
        const U_POINTL line[] = {pointl(10, 90), pointl(90, 90)};
        const U_POINT16 line16[] = {{10, 90}, {90, 90}};
        emf.add(small ? U_EMRPOLYLINE16_set(U_RCL_DEF, 2, line16) : U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
        const Bitmap b = emf.draw();
        EXPECT_EQ(b.pixel(20, 20), kRed) << small;
        EXPECT_EQ(b.pixel(70, 70), kBackground) << small;
        EXPECT_EQ(b.pixel(50, 90), kBlue) << small;
        EXPECT_EQ(b.pixel(50, 89), kBackground) << small;
    }
}

TEST(EmfDraw, PolyPolygonFillModes)
{
    // Two squares wound the same way: alternate leaves a hole, winding not.
    const U_POINTL points[] = {pointl(10, 10), pointl(90, 10), pointl(90, 90), pointl(10, 90),
                               pointl(30, 30), pointl(70, 30), pointl(70, 70), pointl(30, 70)};
    const std::uint32_t counts[] = {4, 4};
    for (const std::uint32_t mode : {U_ALTERNATE, U_WINDING}) {
        Emf emf;
        emf.noPen().brush(kRed).add(U_EMRSETPOLYFILLMODE_set(mode));
        emf.add(U_EMRPOLYPOLYGON_set(U_RCL_DEF, 2, counts, 8, points));
        const Bitmap b = emf.draw();
        EXPECT_EQ(b.pixel(20, 20), kRed);
        EXPECT_EQ(b.pixel(50, 50), mode == U_ALTERNATE ? kBackground : kRed);
    }
    const U_POINT16 points16[] = {{10, 10}, {40, 10}, {40, 40}, {50, 50}, {90, 50}, {90, 90}};
    const std::uint32_t counts16[] = {3, 3};
    Emf emf;
    emf.noPen().brush(kBlue).add(U_EMRPOLYPOLYGON16_set(U_RCL_DEF, 2, counts16, 6, points16));
    const Bitmap b = emf.draw();
    EXPECT_EQ(b.pixel(35, 15), kBlue);
    EXPECT_EQ(b.pixel(85, 60), kBlue);
    EXPECT_EQ(b.pixel(15, 35), kBackground);
}

TEST(EmfDraw, HatchedBrushWithOpaqueAndTransparentBackground)
{
    for (const std::uint32_t mode : {U_OPAQUE, U_TRANSPARENT}) {
        Emf emf;
        emf.add(U_EMRSETBKMODE_set(mode)).add(U_EMRSETBKCOLOR_set(cref(kWhite)));
        emf.noPen().brush(kBlue, U_BS_HATCHED, U_HS_CROSS).rect(0, 0, 64, 64);
        const Bitmap b = emf.draw();
        const QRect area(0, 0, 64, 64);
        const int hatch = countColour(b, kBlue, area);
        EXPECT_GT(hatch, 64 * 4);
        EXPECT_LT(hatch, 64 * 64 / 2);
        if (mode == U_OPAQUE) {
            EXPECT_EQ(hatch + countColour(b, kWhite, area), 64 * 64);
        } else {
            EXPECT_EQ(countColour(b, kWhite, area), 0);
            EXPECT_EQ(hatch + countColour(b, kBackground, area), 64 * 64);
        }
        EXPECT_EQ(b.pixel(70, 70), kBackground);
    }
}

TEST(EmfDraw, HatchStylesRunTheirWay)
{
    // Horizontal hatch: whole rows of the colour; vertical: whole columns.
    for (const std::uint32_t hatch : {U_HS_HORIZONTAL, U_HS_VERTICAL}) {
        Emf emf;
        emf.add(U_EMRSETBKMODE_set(U_TRANSPARENT)).noPen().brush(kBlue, U_BS_HATCHED, hatch).rect(0, 0, 32, 32);
        const Bitmap b = emf.draw();
        int lines = 0;
        for (int i = 0; i < 32; ++i)
            lines += allColour(b, kBlue, hatch == U_HS_HORIZONTAL ? QRect(0, i, 32, 1) : QRect(i, 0, 1, 32));
        EXPECT_EQ(lines, 4) << hatch;
    }
}

TEST(EmfDraw, DiagonalHatchesFallAndRiseToTheRight)
{
    for (const std::uint32_t hatch : {U_HS_FDIAGONAL, U_HS_BDIAGONAL}) {
        Emf emf;
        emf.add(U_EMRSETBKMODE_set(U_TRANSPARENT)).noPen().brush(kBlue, U_BS_HATCHED, hatch).rect(0, 0, 32, 32);
        const Bitmap b = emf.draw();
        // Every hatch pixel lies on one diagonal family, repeating every 8.
        std::set<int> families;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (b.pixel(x, y) == kBlue)
                    families.insert(((hatch == U_HS_FDIAGONAL ? x - y : x + y) % 8 + 8) % 8);
        EXPECT_EQ(families.size(), 1u) << hatch;
        EXPECT_EQ(countColour(b, kBlue, QRect(0, 0, 32, 32)), 32 * 32 / 8) << hatch;
    }
}

TEST(EmfDraw, DashedPenLeavesGapsFilledInOpaqueMode)
{
    for (const std::uint32_t mode : {U_TRANSPARENT, U_OPAQUE}) {
        Emf emf;
        emf.add(U_EMRSETBKMODE_set(mode)).add(U_EMRSETBKCOLOR_set(cref(kGreen))).pen(kBlue, 0, U_PS_DASH);
        const U_POINTL line[] = {pointl(0, 50), pointl(95, 50)};
        emf.add(U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
        const Bitmap b = emf.draw();
        const QRect row(0, 50, 96, 1);
        const int dashes = countColour(b, kBlue, row);
        EXPECT_GT(dashes, 50) << mode;
        EXPECT_LT(dashes, 90) << mode;
        EXPECT_EQ(dashes + countColour(b, mode == U_OPAQUE ? kGreen : kBackground, row), 96) << mode;
    }
}

TEST(EmfDraw, GeometricPenWidthAndEndCaps)
{
    for (const std::uint32_t cap : {U_PS_ENDCAP_FLAT, U_PS_ENDCAP_SQUARE}) {
        Emf emf;
        PU_EXTLOGPEN elp = extlogpen_set(U_PS_GEOMETRIC | cap, 10, U_BS_SOLID, cref(kBlue), 0, 0, nullptr);
        emf.add(U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp));
        std::free(elp);
        emf.add(U_EMRSELECTOBJECT_set(1));
        const U_POINTL line[] = {pointl(20, 50), pointl(70, 50)};
        emf.add(U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
        const Bitmap b = emf.draw();
        EXPECT_EQ(b.pixel(45, 46), kBlue) << cap;
        EXPECT_EQ(b.pixel(45, 53), kBlue) << cap;
        EXPECT_EQ(b.pixel(45, 57), kBackground) << cap;
        EXPECT_EQ(b.pixel(17, 50), cap == U_PS_ENDCAP_SQUARE ? kBlue : kBackground) << cap;
    }
}

TEST(EmfDraw, BinaryRasterOperations)
{
    struct Case {
        std::uint32_t rop2;
        QRgb expected; // of a blue rectangle drawn over red
    };
    const Case cases[] = {
        {13 /* R2_COPYPEN */, kBlue},  {11 /* R2_NOP */, kRed},      {6 /* R2_NOT */, 0xff00ffff},
        {7 /* R2_XORPEN */, 0xffff00ff}, {1 /* R2_BLACK */, kBlack}, {16 /* R2_WHITE */, kWhite},
        {15 /* R2_MERGEPEN */, 0xffff00ff},
    };
    for (const Case &c : cases) {
        Emf emf;
        emf.noPen().brush(kRed).rect(0, 0, 40, 40).add(U_EMRSETROP2_set(c.rop2)).brush(kBlue).rect(10, 10, 30, 30);
        const Bitmap b = emf.draw();
        EXPECT_EQ(b.pixel(20, 20) & 0xffffff, c.expected & 0xffffff) << c.rop2;
        EXPECT_EQ(b.pixel(5, 5), kRed) << c.rop2;
    }
}

// --- text ------------------------------------------------------------------

// Text records in a 20-unit (16 for the turned one) sans face, and where
// their ink lies.
TEST(EmfText, TextRecordsDrawTheirPixels)
{
    // Transparent background, blue text, the font selected.
    const auto blueText = [](Emf &e, int height = -20, int escapement = 0) {
        e.add(U_EMRSETBKMODE_set(U_TRANSPARENT)).add(U_EMRSETTEXTCOLOR_set(cref(kBlue)));
        e.font(height, "DejaVu Sans", escapement);
    };
    expectFigureCases<Emf>({
        {"TextDrawsInTheTextColourFromItsReferencePoint",
         [&](Emf &e) {
             blueText(e);
             e.add(textRecord("HHHH", 10, 10));
         },
         {countAbove(QRect(10, 10, 60, 20), kBlue, 60),
          countIs(QRect(0, 0, 96, 10), kBlue, 0) /* top-aligned: nothing above */,
          countIs(QRect(0, 35, 96, 61), kBlue, 0), countIs(QRect(0, 0, 10, 96), kBlue, 0)}},
        {"OpaqueModeFillsTheTextBoxAndEtoOpaqueTheRectangle",
         [](Emf &e) {
             e.add(U_EMRSETBKCOLOR_set(cref(kGreen))).add(U_EMRSETTEXTCOLOR_set(cref(kBlue))).font(-20);
             e.add(textRecord("HH", 10, 10));
             // No characters, only the rectangle (written by hand: libuemf needs a string).
             e.raw(U_EMR_EXTTEXTOUTW, Bytes().zeros(16).u32(U_GM_COMPATIBLE).f32(1).f32(1).i32(0).i32(0).u32(0).u32(
                                          0).u32(U_ETO_OPAQUE).i32(50).i32(50).i32(90).i32(90).u32(0));
         },
         {countAbove(QRect(10, 10, 20, 20), kGreen, 50), countAbove(QRect(10, 10, 30, 20), kBlue, 20),
          all(QRect(50, 50, 40, 40), kGreen), at(49, 50, kBackground)}},
        // Two characters 60 units apart: ink near x = 10 and near x = 70 only.
        {"SpacingArrayPlacesEachCharacter",
         [&](Emf &e) {
             blueText(e);
             e.add(textRecord("II", 10, 10, 0, rectl(0, 0, -1, -1), {60, 60}));
         },
         {countAbove(QRect(8, 10, 10, 20), kBlue, 5), countAbove(QRect(68, 10, 10, 20), kBlue, 5),
          countIs(QRect(25, 0, 40, 96), kBlue, 0)}},
        {"AlignmentRightAndBaseline",
         [&](Emf &e) {
             blueText(e);
             e.add(U_EMRSETTEXTALIGN_set(2 | 24)); // TA_RIGHT | TA_BASELINE
             e.add(textRecord("HH", 80, 60));
         },
         {countAbove(QRect(50, 40, 30, 20), kBlue, 30), countIs(QRect(81, 0, 15, 96), kBlue, 0),
          countIs(QRect(0, 62, 96, 34), kBlue, 0)}},
        {"UpdateCurrentPositionAdvancesAfterEachText",
         [&](Emf &e) {
             blueText(e);
             e.add(U_EMRSETTEXTALIGN_set(1 /* TA_UPDATECP */)).add(U_EMRMOVETOEX_set(pointl(10, 10)));
             e.add(textRecord("I", 80, 80, 0, rectl(0, 0, -1, -1), {40}));
             e.add(textRecord("I", 80, 80, 0, rectl(0, 0, -1, -1), {40}));
         },
         {countAbove(QRect(8, 10, 10, 20), kBlue, 5), countAbove(QRect(48, 10, 10, 20), kBlue, 5),
          countIs(QRect(22, 0, 22, 96), kBlue, 0),
          countIs(QRect(0, 40, 96, 56), kBlue, 0) /* the reference point is not used */}},
        // A quarter turn counter-clockwise: the text runs up from its reference.
        {"EscapementTurnsTheBaseline",
         [&](Emf &e) {
             blueText(e, -16, 900);
             e.add(U_EMRSETTEXTALIGN_set(24 /* TA_BASELINE */)).add(textRecord("HHHH", 40, 90));
         },
         {countAbove(QRect(26, 40, 14, 50), kBlue, 60), countIs(QRect(41, 0, 55, 96), kBlue, 0),
          countIs(QRect(0, 91, 96, 5), kBlue, 0)}},
    });
}

// --- paths -----------------------------------------------------------------

TEST(EmfPath, PathRecordsDrawTheirPixels)
{
    expectFigureCases<Emf>({
        {"FillStrokeAndStrokeAndFill",
         [](Emf &e) {
             const auto triangle = [&](int dx) {
                 e.add(U_EMRBEGINPATH_set());
                 e.add(U_EMRMOVETOEX_set(pointl(dx + 0, 10)));
                 e.add(U_EMRLINETO_set(pointl(dx + 28, 10)));
                 e.add(U_EMRLINETO_set(pointl(dx + 0, 80)));
                 e.add(U_EMRCLOSEFIGURE_set());
                 e.add(U_EMRENDPATH_set());
             };
             e.pen(kBlue).brush(kRed);
             triangle(2);
             e.add(U_EMRFILLPATH_set(U_RCL_DEF));
             triangle(34);
             e.add(U_EMRSTROKEPATH_set(U_RCL_DEF));
             triangle(66);
             e.add(U_EMRSTROKEANDFILLPATH_set(U_RCL_DEF));
             // Nothing is drawn while a path is open.
             e.add(U_EMRBEGINPATH_set()).rect(0, 85, 96, 96).add(U_EMRABORTPATH_set());
         },
         {at(8, 20, kRed), countIs(QRect(0, 0, 32, 96), kBlue, 0), at(40, 20, kBackground), at(45, 10, kBlue),
          at(72, 20, kRed), at(80, 10, kBlue), countIs(QRect(0, 85, 96, 11), kRed, 0)}},
        {"ClipPathLimitsLaterDrawing",
         [](Emf &e) {
             e.add(U_EMRBEGINPATH_set()).rect(20, 20, 40, 40).add(U_EMRENDPATH_set());
             e.add(U_EMRSELECTCLIPPATH_set(5)); // RGN_COPY
             e.noPen().brush(kRed).rect(0, 0, 96, 96);
         },
         {at(30, 30, kRed), at(10, 10, kBackground), at(50, 50, kBackground)}},
    });
}

// --- bitmaps ---------------------------------------------------------------

namespace {

// A 2 x 2 DIB: red, green on top; blue, white below.
void quadDib(Bytes &info, Bytes &bits)
{
    dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, info, bits);
}

} // namespace

// Records that draw the 2 x 2 DIB of quadDib (red, green on top; blue,
// white below), and the pixels they give.
TEST(EmfBitmap, BitmapRecordsDrawTheirPixels)
{
    // The DIB's BITMAPINFO and bits, as the record builders take them.
    struct Dib {
        Bytes info, bits;
        Dib() { quadDib(info, bits); }
        PU_BITMAPINFO bmi() { return reinterpret_cast<PU_BITMAPINFO>(info.data().data()); }
        char *px() { return reinterpret_cast<char *>(bits.data().data()); }
        std::uint32_t size() const { return std::uint32_t(bits.size()); }
    };
    expectFigureCases<Emf>({
        {"StretchDiBitsScalesTheBitmapTheRightWayUp",
         [](Emf &e) {
             Dib d;
             e.add(U_EMRSTRETCHDIBITS_set(U_RCL_DEF, pointl(10, 10), pointl(20, 20), pointl(0, 0), pointl(2, 2),
                                          U_DIB_RGB_COLORS, U_SRCCOPY, d.bmi(), d.size(), d.px()));
         },
         {all(QRect(10, 10, 10, 10), kRed), all(QRect(20, 10, 10, 10), kGreen), all(QRect(10, 20, 10, 10), kBlue),
          all(QRect(20, 20, 10, 10), kWhite), at(9, 9, kBackground), at(30, 30, kBackground)}},
        {"StretchDiBitsSourceRectangleCountsFromTheBottomRow",
         [](Emf &e) {
             Dib d;
             // Source (0, 0) 1 x 1 of a bottom-up DIB is its lower left pixel: blue.
             e.add(U_EMRSTRETCHDIBITS_set(U_RCL_DEF, pointl(0, 0), pointl(10, 10), pointl(0, 0), pointl(1, 1),
                                          U_DIB_RGB_COLORS, U_SRCCOPY, d.bmi(), d.size(), d.px()));
         },
         {all(QRect(0, 0, 10, 10), kBlue)}},
        {"BitBltAndSetDiBitsToDevice",
         [](Emf &e) {
             Dib d;
             // BitBlt names its source top-down: (1, 0) is green.
             e.add(U_EMRBITBLT_set(U_RCL_DEF, pointl(5, 5), pointl(1, 1), pointl(1, 0), xform_set(1, 0, 0, 1, 0, 0),
                                   cref(kWhite), U_DIB_RGB_COLORS, U_SRCCOPY, d.bmi(), d.size(), d.px()));
             e.add(U_EMRSTRETCHBLT_set(U_RCL_DEF, pointl(40, 40), pointl(20, 20), pointl(0, 0), pointl(2, 2),
                                       xform_set(1, 0, 0, 1, 0, 0), cref(kWhite), U_DIB_RGB_COLORS, U_SRCCOPY,
                                       d.bmi(), d.size(), d.px()));
             e.add(U_EMRSETDIBITSTODEVICE_set(U_RCL_DEF, pointl(70, 70), pointl(0, 0), pointl(2, 2),
                                              U_DIB_RGB_COLORS, 0, 2, d.bmi(), d.size(), d.px()));
         },
         {at(5, 5, kGreen), at(6, 5, kBackground), all(QRect(40, 40, 10, 10), kRed),
          all(QRect(50, 50, 10, 10), kWhite), at(70, 70, kRed), at(71, 71, kWhite)}},
        {"TransparentBltLeavesTheKeyColourOut",
         [](Emf &e) {
             Dib d;
             e.add(U_EMRTRANSPARENTBLT_set(U_RCL_DEF, pointl(10, 10), pointl(20, 20), pointl(0, 0), pointl(2, 2),
                                           xform_set(1, 0, 0, 1, 0, 0), cref(kWhite), U_DIB_RGB_COLORS,
                                           0x00FFFFFF /* white */, d.bmi(), d.size(), d.px()));
         },
         {all(QRect(10, 10, 10, 10), kRed), all(QRect(10, 20, 10, 10), kBlue),
          all(QRect(20, 20, 10, 10), kBackground)}},
    });
}

TEST(EmfBitmap, AlphaBlendWithConstantAndPixelAlpha)
{
    // A 2 x 1 32-bit DIB of premultiplied pixels: opaque red, then clear.
    Bytes info, bits;
    info.u32(40).i32(2).i32(1).u16(1).u16(32).u32(0).u32(8).i32(0).i32(0).u32(0).u32(0);
    bits.u8(0).u8(0).u8(255).u8(255).u8(0).u8(0).u8(0).u8(0);
    auto blend = [&](Emf &emf, int x, std::uint8_t global, std::uint8_t format) {
        emf.add(U_EMRALPHABLEND_set(U_RCL_DEF, pointl(x, 0), pointl(20, 10), pointl(0, 0), pointl(2, 1),
                                    xform_set(1, 0, 0, 1, 0, 0), cref(kWhite), U_DIB_RGB_COLORS,
                                    U_BLEND{0, 0, global, format}, reinterpret_cast<PU_BITMAPINFO>(info.data().data()),
                                    std::uint32_t(bits.size()), reinterpret_cast<char *>(bits.data().data())));
    };
    Emf emf;
    emf.noPen().brush(kWhite).rect(0, 0, 96, 96);
    blend(emf, 0, 255, 1 /* AC_SRC_ALPHA */);
    blend(emf, 40, 128, 0);
    const Bitmap b = emf.draw();
    EXPECT_EQ(b.pixel(5, 5), kRed);
    EXPECT_EQ(b.pixel(15, 5), kWhite); // clear pixel: the white below shows
    // Half of the opaque red over white, and half of black over white.
    EXPECT_NEAR(qRed(b.pixel(45, 5)), 255, 2);
    EXPECT_NEAR(qGreen(b.pixel(45, 5)), 127, 2);
    EXPECT_NEAR(qGreen(b.pixel(55, 5)), 127, 2);
    EXPECT_NEAR(qRed(b.pixel(55, 5)), 127, 2);
}

TEST(EmfDraw, GradientFillRectanglesAndTriangles)
{
    const U_TRIVERTEX vertices[] = {{0, 0, 0xFF00, 0, 0, 0},   {80, 20, 0, 0, 0xFF00, 0},
                                    {0, 40, 0, 0xFF00, 0, 0},  {80, 60, 0, 0xFF00, 0, 0},
                                    {0, 70, 0xFF00, 0, 0, 0},  {90, 70, 0, 0xFF00, 0, 0},
                                    {0, 95, 0, 0, 0xFF00, 0}};
    const std::uint32_t rects[] = {0, 1, 2, 3};
    const std::uint32_t triangle[] = {4, 5, 6, 0, 1, 99}; // the second names a vertex that is not there
    Emf emf;
    emf.add(U_EMRGRADIENTFILL_set(U_RCL_DEF, 7, 2, U_GRADIENT_FILL_RECT_H, const_cast<PU_TRIVERTEX>(vertices), rects));
    emf.add(U_EMRGRADIENTFILL_set(U_RCL_DEF, 7, 2, U_GRADIENT_FILL_TRIANGLE, const_cast<PU_TRIVERTEX>(vertices),
                                  triangle));
    const Bitmap b = emf.draw();
    // Red on the left, blue on the right, a mix between.
    EXPECT_GT(qRed(b.pixel(2, 10)), 240);
    EXPECT_GT(qBlue(b.pixel(78, 10)), 240);
    EXPECT_NEAR(qRed(b.pixel(40, 10)), 128, 8);
    EXPECT_NEAR(qBlue(b.pixel(40, 10)), 128, 8);
    EXPECT_EQ(b.pixel(85, 10), kBackground);
    EXPECT_TRUE(allColour(b, kGreen, QRect(0, 40, 80, 20)));
    // The triangle takes its corners' mean colour.
    const QRgb mean = b.pixel(10, 75);
    EXPECT_NEAR(qRed(mean), 85, 2);
    EXPECT_NEAR(qGreen(mean), 85, 2);
    EXPECT_NEAR(qBlue(mean), 85, 2);
    EXPECT_EQ(b.pixel(80, 90), kBackground);
}

TEST(EmfBitmap, BlitWithoutBitmapUsesTheBrush)
{
    Emf emf;
    emf.brush(kGreen);
    emf.add(U_EMRBITBLT_set(U_RCL_DEF, pointl(10, 10), pointl(20, 20), pointl(0, 0), xform_set(1, 0, 0, 1, 0, 0),
                            cref(kWhite), U_DIB_RGB_COLORS, U_PATCOPY, nullptr, 0, nullptr));
    emf.add(U_EMRBITBLT_set(U_RCL_DEF, pointl(40, 10), pointl(20, 20), pointl(0, 0), xform_set(1, 0, 0, 1, 0, 0),
                            cref(kWhite), U_DIB_RGB_COLORS, U_BLACKNESS, nullptr, 0, nullptr));
    const Bitmap b = emf.draw();
    EXPECT_TRUE(allColour(b, kGreen, QRect(10, 10, 20, 20)));
    EXPECT_TRUE(allColour(b, kBlack, QRect(40, 10, 20, 20)));
    EXPECT_EQ(b.pixel(35, 15), kBackground);
}

TEST(EmfBitmap, DibPatternBrushTilesItsBitmap)
{
    Bytes info, bits;
    quadDib(info, bits);
    Emf emf;
    const std::uint32_t index = emf.nextObject();
    emf.add(U_EMRCREATEDIBPATTERNBRUSHPT_set(index, U_DIB_RGB_COLORS,
                                             reinterpret_cast<PU_BITMAPINFO>(info.data().data()),
                                             std::uint32_t(bits.size()), reinterpret_cast<char *>(bits.data().data())));
    emf.add(U_EMRSELECTOBJECT_set(index)).noPen().rect(0, 0, 8, 8);
    const Bitmap b = emf.draw();
    EXPECT_EQ(b.pixel(0, 0), kRed);
    EXPECT_EQ(b.pixel(1, 0), kGreen);
    EXPECT_EQ(b.pixel(2, 1), kBlue);
    EXPECT_EQ(b.pixel(3, 3), kWhite);
}

// The pixels a playback's bitmaps may decode are one budget over all its
// records: four 2 x 2 bitmaps, and a budget for some of them, draw those
// and leave the records after them undrawn.
TEST(EmfBitmap, BitmapPixelBudgetCoversTheWholePlayback)
{
    Bytes info, bits;
    quadDib(info, bits);
    Emf emf;
    for (int i = 0; i < 4; ++i)
        emf.add(U_EMRSTRETCHDIBITS_set(U_RCL_DEF, pointl(20 * i, 10), pointl(10, 10), pointl(0, 0), pointl(2, 2),
                                       U_DIB_RGB_COLORS, U_SRCCOPY, reinterpret_cast<PU_BITMAPINFO>(info.data().data()),
                                       std::uint32_t(bits.size()), reinterpret_cast<char *>(bits.data().data())));
    const std::unique_ptr<Picture> picture = emf.read();
    const auto &metafile = dynamic_cast<const MetafilePicture &>(*picture);
    const struct {
        std::int64_t budget;
        int drawn;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {11, 2}, {12, 3}, {16, 4}, {kMaxPlaybackDibPixels, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.budget);
        QImage image(picture->width(), picture->height(), QImage::Format_RGB32);
        image.fill(kBackground);
        metafile.render(image, c.budget);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.pixel(20 * i + 2, 12), i < c.drawn ? kRed : kBackground) << "bitmap " << i;
    }
}

// --- mapping, transforms and state ------------------------------------------

TEST(EmfMapping, MappingModesAndExtents)
{
    struct Case {
        const char *name;
        std::vector<char *> setup;
        U_RECTL box;        // logical
        QRect expected;     // pixels the red fill covers
    };
    const Case cases[] = {
        {"anisotropic halves",
         {U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC), U_EMRSETWINDOWEXTEX_set(U_SIZEL{100, 100}),
          U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 25})},
         rectl(20, 20, 60, 60), QRect(10, 5, 20, 10)},
        {"isotropic keeps the smaller scale",
         {U_EMRSETMAPMODE_set(U_MM_ISOTROPIC), U_EMRSETWINDOWEXTEX_set(U_SIZEL{100, 100}),
          U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 80})},
         rectl(20, 20, 60, 60), QRect(10, 10, 20, 20)},
        {"window origin",
         {U_EMRSETWINDOWORGEX_set(pointl(100, 100))}, rectl(110, 120, 130, 140), QRect(10, 20, 20, 20)},
        {"viewport origin",
         {U_EMRSETVIEWPORTORGEX_set(pointl(5, 6))}, rectl(10, 10, 20, 20), QRect(15, 16, 10, 10)},
        {"extents ignored in MM_TEXT",
         {U_EMRSETWINDOWEXTEX_set(U_SIZEL{10, 10}), U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 50})},
         rectl(10, 10, 20, 20), QRect(10, 10, 10, 10)},
        {"flipped y",
         {U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC), U_EMRSETWINDOWEXTEX_set(U_SIZEL{96, -96}),
          U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{96, 96}), U_EMRSETWINDOWORGEX_set(pointl(0, 96))},
         rectl(10, 10, 20, 20), QRect(10, 76, 10, 10)},
        // 0.1 mm units, y up: 254 units are one inch, 96 pixels.
        {"lometric",
         {U_EMRSETMAPMODE_set(U_MM_LOMETRIC), U_EMRSETVIEWPORTORGEX_set(pointl(0, 96))}, rectl(0, 254, 127, 127),
         QRect(0, 0, 48, 48)},
        {"twips",
         {U_EMRSETMAPMODE_set(U_MM_TWIPS), U_EMRSETVIEWPORTORGEX_set(pointl(0, 96))}, rectl(0, 1440, 720, 720),
         QRect(0, 0, 48, 48)},
        {"zero extents are refused",
         {U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC), U_EMRSETWINDOWEXTEX_set(U_SIZEL{0, 100}),
          U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 0}), U_EMRSCALEWINDOWEXTEX_set(1, 0, 1, 0)},
         rectl(10, 10, 20, 20), QRect(10, 10, 10, 10)},
        {"unknown mode is refused", {U_EMRSETMAPMODE_set(0), U_EMRSETMAPMODE_set(99)}, rectl(10, 10, 20, 20),
         QRect(10, 10, 10, 10)},
        {"scale window extent",
         {U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC), U_EMRSETWINDOWEXTEX_set(U_SIZEL{50, 50}),
          U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 50}), U_EMRSCALEWINDOWEXTEX_set(2, 1, 2, 1)},
         rectl(20, 20, 40, 40), QRect(10, 10, 10, 10)},
    };
    for (const Case &c : cases) {
        Emf emf;
        emf.noPen().brush(kRed);
        for (char *record : c.setup)
            emf.add(record);
        emf.rect(c.box.left, c.box.top, c.box.right, c.box.bottom);
        const Bitmap b = emf.draw();
        EXPECT_TRUE(allColour(b, kRed, c.expected)) << c.name;
        EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 96, 96)), c.expected.width() * c.expected.height()) << c.name;
    }
}

TEST(EmfMapping, WorldTransforms)
{
    struct Case {
        const char *name;
        std::vector<char *> setup;
        QRect expected; // where the logical (0,0)-(10,10) box lands
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"scale and translate", {U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 10, 10))}, QRect(10, 10, 20, 20)},
        {"left multiply acts first",
         {U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)),
          U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 5, 5), U_MWT_LEFTMULTIPLY)},
         QRect(10, 10, 20, 20)},
        {"right multiply acts last",
         {U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)),
          U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 5, 5), U_MWT_RIGHTMULTIPLY)},
         QRect(5, 5, 20, 20)},
        {"identity resets",
         {U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 7, 7)),
          U_EMRMODIFYWORLDTRANSFORM_set(xform_set(0, 0, 0, 0, 0, 0), U_MWT_IDENTITY)},
         QRect(0, 0, 10, 10)},
        {"singular is refused",
         {U_EMRSETWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 30, 30)),
          U_EMRSETWORLDTRANSFORM_set(xform_set(1, 2, 2, 4, 0, 0))},
         QRect(30, 30, 10, 10)},
        {"not finite is refused",
         {U_EMRSETWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 30, 30)),
          U_EMRSETWORLDTRANSFORM_set(xform_set(nan, 0, 0, 1, 0, 0)),
          U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, inf, 0, 0), U_MWT_LEFTMULTIPLY)},
         QRect(30, 30, 10, 10)},
        {"a product beyond the float range is refused",
         {U_EMRSETWORLDTRANSFORM_set(xform_set(1e20f, 0, 0, 1e20f, 0, 0)),
          U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1e20f, 0, 0, 1e20f, 0, 0), U_MWT_LEFTMULTIPLY),
          U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1e-20f, 0, 0, 1e-20f, 30, 30), U_MWT_RIGHTMULTIPLY)},
         QRect(30, 30, 10, 10)},
    };
    for (const Case &c : cases) {
        Emf emf;
        emf.noPen().brush(kRed);
        for (char *record : c.setup)
            emf.add(record);
        emf.rect(0, 0, 10, 10);
        const Bitmap b = emf.draw();
        EXPECT_TRUE(allColour(b, kRed, c.expected)) << c.name;
        EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 96, 96)), c.expected.width() * c.expected.height()) << c.name;
    }
}

TEST(EmfMapping, RotationTurnsTheFigure)
{
    // A quarter turn about the origin then a shift: (0..40, 0..10) becomes
    // x 40..50 (from 50 - y), y 0..40.
    Emf emf;
    emf.noPen().brush(kRed).add(U_EMRSETWORLDTRANSFORM_set(xform_set(0, 1, -1, 0, 50, 0))).rect(0, 0, 40, 10);
    const Bitmap b = emf.draw();
    EXPECT_EQ(b.pixel(45, 20), kRed);
    EXPECT_EQ(b.pixel(20, 5), kBackground);
    EXPECT_EQ(b.pixel(45, 45), kBackground);
}

TEST(EmfState, SaveAndRestoreDrawingState)
{
    struct Case {
        const char *name;
        std::vector<int> restores; // RestoreDC arguments after two saves
        QRgb expected;
    };
    // Brush red, save, brush green, save, brush blue, then restores.
    const Case cases[] = {
        {"latest", {-1}, kGreen},
        {"two back", {-2}, kRed},
        {"one at a time", {-1, -1}, kRed},
        {"more restores than saves are ignored", {-1, -1, -1, -1}, kRed},
        {"too far back is ignored", {-3}, kBlue},
        {"positive is not relative in EMF", {1}, kBlue},
        {"zero is ignored", {0}, kBlue},
    };
    for (const Case &c : cases) {
        Emf emf;
        emf.noPen().brush(kRed).add(U_EMRSAVEDC_set()).brush(kGreen).add(U_EMRSAVEDC_set()).brush(kBlue);
        for (const int r : c.restores)
            emf.add(U_EMRRESTOREDC_set(r));
        emf.rect(10, 10, 20, 20);
        EXPECT_EQ(emf.draw().pixel(15, 15), c.expected) << c.name;
    }
}

TEST(EmfState, RestoreBringsBackMappingAndClip)
{
    Emf emf;
    emf.noPen().brush(kRed).add(U_EMRSAVEDC_set());
    emf.add(U_EMRSETWINDOWORGEX_set(pointl(-50, -50))).add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 5, 5)));
    emf.add(U_EMRRESTOREDC_set(-1)).rect(10, 10, 20, 20);
    EXPECT_TRUE(allColour(emf.draw(), kRed, QRect(10, 10, 10, 10)));
}

TEST(EmfState, ClipRectanglesIntersectAndExclude)
{
    Emf emf;
    emf.noPen().brush(kRed);
    emf.add(U_EMRINTERSECTCLIPRECT_set(rectl(10, 10, 50, 50)));
    emf.add(U_EMREXCLUDECLIPRECT_set(rectl(20, 20, 30, 30)));
    emf.rect(0, 0, 96, 96);
    const Bitmap b = emf.draw();
    EXPECT_EQ(b.pixel(15, 15), kRed);
    EXPECT_EQ(b.pixel(25, 25), kBackground);
    EXPECT_EQ(b.pixel(55, 55), kBackground);
    EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 96, 96)), 40 * 40 - 10 * 10);
}

namespace {

Bytes regionData(std::initializer_list<QRect> rects)
{
    Bytes d;
    d.u32(32).u32(1).u32(std::uint32_t(rects.size())).u32(std::uint32_t(16 * rects.size())).zeros(16);
    for (const QRect &r : rects)
        d.i32(r.left()).i32(r.top()).i32(r.right() + 1).i32(r.bottom() + 1);
    return d;
}

} // namespace

TEST(EmfState, ClipRegionsSelectedCombinedAndOffset)
{
    Emf emf;
    emf.noPen().brush(kRed);
    const Bytes region = regionData({QRect(10, 10, 20, 20)});
    emf.raw(U_EMR_EXTSELECTCLIPRGN, Bytes().u32(std::uint32_t(region.size())).u32(5 /* RGN_COPY */).raw(region.data()));
    emf.add(U_EMROFFSETCLIPRGN_set(pointl(20, 0)));
    const Bytes more = regionData({QRect(60, 60, 10, 10)});
    emf.raw(U_EMR_EXTSELECTCLIPRGN, Bytes().u32(std::uint32_t(more.size())).u32(2 /* RGN_OR */).raw(more.data()));
    emf.rect(0, 0, 96, 96);
    // RGN_COPY without data removes the clip.
    emf.raw(U_EMR_EXTSELECTCLIPRGN, Bytes().u32(0).u32(5));
    emf.brush(kBlue).rect(0, 90, 96, 96);
    const Bitmap b = emf.draw();
    EXPECT_TRUE(allColour(b, kRed, QRect(30, 10, 20, 20)));
    EXPECT_TRUE(allColour(b, kRed, QRect(60, 60, 10, 10)));
    EXPECT_EQ(countColour(b, kRed, QRect(0, 0, 96, 96)), 400 + 100);
    EXPECT_TRUE(allColour(b, kBlue, QRect(0, 90, 96, 6)));
}

TEST(EmfState, RegionFillFrameAndInvert)
{
    Emf emf;
    emf.add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, cref(kRed), 0)));
    const Bytes region = regionData({QRect(10, 10, 20, 20)});
    emf.raw(U_EMR_FILLRGN, Bytes().zeros(16).u32(std::uint32_t(region.size())).u32(1).raw(region.data()));
    const Bytes framed = regionData({QRect(50, 10, 20, 20)});
    emf.raw(U_EMR_FRAMERGN,
            Bytes().zeros(16).u32(std::uint32_t(framed.size())).u32(1).i32(2).i32(2).raw(framed.data()));
    const Bytes inverted = regionData({QRect(10, 50, 10, 10)});
    emf.raw(U_EMR_INVERTRGN, Bytes().zeros(16).u32(std::uint32_t(inverted.size())).raw(inverted.data()));
    const Bitmap b = emf.draw();
    EXPECT_TRUE(allColour(b, kRed, QRect(10, 10, 20, 20)));
    EXPECT_TRUE(allColour(b, kRed, QRect(50, 10, 20, 2)));
    EXPECT_TRUE(allColour(b, kRed, QRect(50, 10, 2, 20)));
    EXPECT_EQ(b.pixel(60, 20), kBackground);
    EXPECT_EQ(b.pixel(15, 55), kBackground ^ 0x00ffffff);
}

TEST(EmfObjects, TableIndicesDeletionAndStockObjects)
{
    struct Case {
        const char *name;
        std::function<void(Emf &)> steps; // after selecting brush 1 (red) and creating brush 2 (green)
        QRgb expected;
    };
    const Case cases[] = {
        {"select the second", [](Emf &e) { e.add(U_EMRSELECTOBJECT_set(2)); }, kGreen},
        {"deleted object cannot be selected",
         [](Emf &e) { e.add(U_EMRDELETEOBJECT_set(2)).add(U_EMRSELECTOBJECT_set(2)); }, kRed},
        {"deleting twice is harmless",
         [](Emf &e) { e.add(U_EMRDELETEOBJECT_set(2)).add(U_EMRDELETEOBJECT_set(2)).add(U_EMRDELETEOBJECT_set(9)); },
         kRed},
        {"deleting the selected one keeps it selected",
         [](Emf &e) { e.add(U_EMRSELECTOBJECT_set(2)).add(U_EMRDELETEOBJECT_set(2)); }, kGreen},
        {"indices beyond the table",
         [](Emf &e) {
             e.add(U_EMRSELECTOBJECT_set(0x7FFFFFFF)).add(U_EMRSELECTOBJECT_set(70000)).add(U_EMRSELECTOBJECT_set(0));
             e.add(U_EMRCREATEBRUSHINDIRECT_set(0x7FFFFFF0, logbrush_set(U_BS_SOLID, cref(kBlue), 0)));
             e.add(U_EMRSELECTOBJECT_set(0x7FFFFFF0));
         },
         kRed},
        {"index 0 is never an object",
         [](Emf &e) {
             e.add(U_EMRCREATEBRUSHINDIRECT_set(0, logbrush_set(U_BS_SOLID, cref(kBlue), 0)));
             e.add(U_EMRSELECTOBJECT_set(0));
         },
         kRed},
        {"stock black brush", [](Emf &e) { e.add(U_EMRSELECTOBJECT_set(U_BLACK_BRUSH)); }, kBlack},
        {"stock null brush", [](Emf &e) { e.add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH)); }, kBackground},
        {"unknown stock object", [](Emf &e) { e.add(U_EMRSELECTOBJECT_set(0x80000063)); }, kRed},
        {"a pen does not replace the brush",
         [](Emf &e) {
             e.add(U_EMRCREATEPEN_set(3, logpen_set(U_PS_NULL, U_POINT{0, 0}, cref(kBlue))));
             e.add(U_EMRSELECTOBJECT_set(3));
         },
         kRed},
    };
    for (const Case &c : cases) {
        Emf emf;
        emf.noPen();
        emf.add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, cref(kRed), 0)));
        emf.add(U_EMRSELECTOBJECT_set(1));
        emf.add(U_EMRCREATEBRUSHINDIRECT_set(2, logbrush_set(U_BS_SOLID, cref(kGreen), 0)));
        c.steps(emf);
        emf.rect(10, 10, 20, 20);
        EXPECT_EQ(emf.draw().pixel(15, 15), c.expected) << c.name;
    }
}

// --- the picture -----------------------------------------------------------

TEST(EmfPicture, DisplayImageIsTransparentWhereNothingIsDrawn)
{
    const auto picture = redBox().read();
    const QImage image = picture->displayImage();
    ASSERT_EQ(image.size(), QSize(96, 96));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixel(15, 15), kRed);
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
    EXPECT_EQ(picture->displayImage().cacheKey(), image.cacheKey());
}

TEST(EmfPicture, DrawOntoALargerTargetStaysWithinThePictureSize)
{
    Emf emf(rectl(0, 0, 1270, 1270)); // 48 x 48
    emf.noPen().brush(kRed).rect(0, 0, 96, 96);
    const auto picture = emf.read();
    Bitmap target(96, 96);
    target.fill(kBackground);
    picture->drawOnto(target);
    EXPECT_TRUE(allColour(target, kRed, QRect(0, 0, 48, 48)));
    EXPECT_EQ(target.pixel(48, 10), kBackground);
    EXPECT_EQ(target.pixel(10, 48), kBackground);
    Bitmap empty;
    picture->drawOnto(empty); // nothing to draw on
    EXPECT_TRUE(empty.isEmpty());
}

// --- malformed files ---------------------------------------------------------

namespace {

std::vector<std::uint8_t> withHeaderField(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

} // namespace

TEST(EmfMalformed, HeadersThatAreNoMetafilesOrEndEarly)
{
    const std::vector<std::uint8_t> good = redBox().bytes();
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        const char *message;
    };
    const std::string text = "This is a text file, not an enhanced metafile at all. It is long enough to hold a "
                             "header and still is no metafile.";
    const Case cases[] = {
        {"empty", {}, "Stream read error"},
        {"three bytes", {1, 0, 0}, "Stream read error"},
        {"ends inside the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 60), "Stream read error"},
        {"ends before the signature", std::vector<std::uint8_t>(good.begin(), good.begin() + 30),
         "Stream read error"},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end()), "Metafile is not valid"},
        {"short text", {'a', 'b', 'c', 'd', 'e'}, "Metafile is not valid"},
        {"record type", withHeaderField(good, 0, 2), "Metafile is not valid"},
        {"signature", withHeaderField(good, 40, 0x20464D45), "Metafile is not valid"},
        {"header size below the header", withHeaderField(good, 4, 80), "Metafile is not valid"},
        {"header size beyond the file", withHeaderField(good, 4, 100000), "Stream read error"},
        {"a placeable WMF", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0x60, 0, 0, 0, 0, 0, 0, 0},
         "Metafile is not valid"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(testsupport::failureOf([&] { readEmfPicture(std::span<const std::uint8_t>(c.bytes)); }).toStdString(), c.message) << c.name;
}

TEST(EmfMalformed, HeaderFieldsThatLieDoNotMatter)
{
    // Total size, record count and handle count far beyond the truth.
    std::vector<std::uint8_t> bytes = redBox().bytes();
    bytes = withHeaderField(bytes, 48, 0xFFFFFFF0);
    bytes = withHeaderField(bytes, 52, 0xFFFFFFF0);
    bytes = withHeaderField(bytes, 56, 0xFFFFFFFF); // nHandles and reserved
    bytes = withHeaderField(bytes, 72, 0);          // no reference device: 96 dpi
    bytes = withHeaderField(bytes, 80, 0);
    const Bitmap b = render(*readEmfPicture(std::span<const std::uint8_t>(bytes)));
    EXPECT_TRUE(allColour(b, kRed, QRect(10, 10, 20, 10)));
}

TEST(EmfMalformed, BadRecordFramingEndsPlaybackAfterWhatCameBefore)
{
    struct Case {
        const char *name;
        std::uint32_t size;
    };
    const Case cases[] = {{"size 0", 0}, {"size below the record header", 4}, {"size past the end", 4096},
                          {"size near 2^32", 0xFFFFFFF8}};
    for (const Case &c : cases) {
        Emf emf = redBox();
        emf.raw(U_EMR_RECTANGLE, Bytes().i32(40).i32(40).i32(60).i32(60), c.size);
        emf.brush(kGreen).rect(70, 70, 80, 80);
        const Bitmap b = emf.draw();
        EXPECT_EQ(b.pixel(15, 15), kRed) << c.name;
        EXPECT_EQ(b.pixel(50, 50), kBackground) << c.name;
        EXPECT_EQ(b.pixel(75, 75), kBackground) << c.name;
    }
    // A file that ends without EMR_EOF plays what it has.
    std::vector<std::uint8_t> bytes = redBox().bytes();
    bytes.resize(bytes.size() - 20);
    EXPECT_EQ(render(*readEmfPicture(std::span<const std::uint8_t>(bytes))).pixel(15, 15), kRed);
}

TEST(EmfMalformed, RecordsWhoseContentsDoNotFitAreSkipped)
{
    Bytes info, bits;
    quadDib(info, bits);
    auto dibRecord = [&](std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits, std::uint32_t cbBits) {
        // EMR_STRETCHDIBITS written by hand so that its offsets can lie.
        Bytes p;
        p.zeros(16).i32(40).i32(40).i32(0).i32(0).i32(2).i32(2);
        p.u32(offBmi).u32(cbBmi).u32(offBits).u32(cbBits).u32(0).u32(U_SRCCOPY).i32(20).i32(20);
        p.raw(info.data()).raw(bits.data());
        return p;
    };
    const std::uint32_t bmiAt = 80;
    const std::uint32_t bitsAt = bmiAt + 40;
    Bytes badHeader = info;
    badHeader.data()[14] = 7; // bit count 7
    Bytes badTable;
    dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, badTable, badTable);
    badTable.data()[14] = 8; // 8 bits: a colour table of 256 entries is missing
    struct Case {
        const char *name;
        std::uint32_t type;
        Bytes params;
    };
    const Case cases[] = {
        {"polygon count past the record", U_EMR_POLYGON, Bytes().zeros(16).u32(1000000).i32(0).i32(0)},
        {"polygon count near 2^32", U_EMR_POLYGON16, Bytes().zeros(16).u32(0xFFFFFFFF).i16(0).i16(0)},
        {"polypolygon counts sum past the total", U_EMR_POLYPOLYGON,
         Bytes().zeros(16).u32(2).u32(3).u32(2).u32(2).i32(0).i32(0).i32(50).i32(0).i32(50).i32(50)},
        {"polypolygon counts overflow", U_EMR_POLYPOLYGON16,
         Bytes().zeros(16).u32(2).u32(4).u32(0xFFFFFFFF).u32(5).i16(0).i16(0)},
        {"polypolygon with more polygons than room", U_EMR_POLYPOLYGON, Bytes().zeros(16).u32(0x40000000).u32(0)},
        {"polydraw types past the record", U_EMR_POLYDRAW, Bytes().zeros(16).u32(2).i32(0).i32(0).i32(9).i32(9)},
        {"text string past the record", U_EMR_EXTTEXTOUTW,
         Bytes().zeros(16).u32(1).f32(1).f32(1).i32(0).i32(0).u32(100).u32(76).u32(0).zeros(16).u32(0)},
        {"text offset near 2^32", U_EMR_EXTTEXTOUTW,
         Bytes().zeros(16).u32(1).f32(1).f32(1).i32(0).i32(0).u32(1).u32(0xFFFFFFFE).u32(0).zeros(16).u32(0)},
        {"text spacing past the record", U_EMR_EXTTEXTOUTA,
         Bytes().zeros(16).u32(1).f32(1).f32(1).i32(0).i32(0).u32(2).u32(76).u32(0).zeros(16).u32(78).u8('H').u8(
             'H')},
        {"DIB header past the record", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 4000, bitsAt, 12)},
        {"DIB bits past the record", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bitsAt, 4000)},
        {"DIB offset near 2^32", U_EMR_STRETCHDIBITS, dibRecord(0xFFFFFFF0, 40, bitsAt, 12)},
        {"DIB bits too short for the picture", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bitsAt, 4)},
        {"DIB bits overlapping the header", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bmiAt, 12)},
        {"DIB bit count 7", U_EMR_STRETCHDIBITS,
         [&] {
             Bytes p;
             p.zeros(16).i32(40).i32(40).i32(0).i32(0).i32(2).i32(2);
             p.u32(bmiAt).u32(40).u32(bitsAt).u32(12).u32(0).u32(U_SRCCOPY).i32(20).i32(20);
             return p.raw(badHeader.data()).raw(bits.data());
         }()},
        {"DIB colour table missing", U_EMR_STRETCHDIBITS,
         [&] {
             Bytes p;
             p.zeros(16).i32(40).i32(40).i32(0).i32(0).i32(2).i32(2);
             p.u32(bmiAt).u32(40).u32(bitsAt).u32(12).u32(0).u32(U_SRCCOPY).i32(20).i32(20);
             return p.raw(badTable.data());
         }()},
        {"region count past the record", U_EMR_FILLRGN,
         Bytes().zeros(16).u32(48).u32(1).u32(32).u32(1).u32(1000).u32(0).zeros(16).i32(0).i32(0).i32(9).i32(9)},
        {"region header size lies", U_EMR_EXTSELECTCLIPRGN, Bytes().u32(48).u32(5).u32(0xFFFFFFF0).zeros(44)},
        {"escape", 105 /* EMR_DRAWESCAPE */, Bytes().u32(1).u32(4).u32(0xFFFFFFFF)},
        {"unknown record", 0x7777, Bytes().zeros(12)},
        {"gradient vertex count past the record", 118 /* EMR_GRADIENTFILL */,
         Bytes().zeros(16).u32(0x10000000).u32(1).u32(0).zeros(16)},
        {"gradient object count past the record", 118,
         Bytes().zeros(16).u32(1).u32(0x40000000).u32(2).zeros(16).u32(0).u32(0).u32(0)},
        {"gradient mode unknown", 118, Bytes().zeros(16).u32(1).u32(1).u32(7).zeros(16).u32(0).u32(0)},
        {"fields missing", U_EMR_RECTANGLE, Bytes().i32(40)},
        {"huge coordinates", U_EMR_ELLIPSE, Bytes().i32(-2147483647 - 1).i32(-2147483647 - 1).i32(2147483647).i32(2147483647)},
        {"angle arc with non-finite angles", U_EMR_ANGLEARC,
         Bytes().i32(50).i32(50).u32(0xFFFFFFFF).f32(std::numeric_limits<float>::infinity()).f32(
             std::numeric_limits<float>::quiet_NaN())},
        {"huge font", U_EMR_EXTCREATEFONTINDIRECTW, Bytes().u32(9).i32(-2147483647 - 1).zeros(84)},
    };
    for (const Case &c : cases) {
        Emf emf = redBox();
        emf.raw(c.type, c.params);
        if (c.type == U_EMR_EXTCREATEFONTINDIRECTW)
            emf.add(U_EMRSELECTOBJECT_set(9)).add(textRecord("HH", 50, 50));
        emf.brush(kGreen).rect(70, 70, 80, 80);
        const auto picture = emf.read();
        const Bitmap b = render(*picture);
        EXPECT_EQ(b.pixel(15, 15), kRed) << c.name;
        EXPECT_EQ(b.pixel(75, 75), kGreen) << c.name; // playback went on
        EXPECT_FALSE(picture->displayImage().isNull()) << c.name;
    }
}

TEST(EmfMalformed, TextUnderAnExtremelyStretchedMappingIsDrawnAsOutlines)
{
    // A reference device of 2 million pixels per mm across and 5e-5 down:
    // glyphs rendered under that transform failed inside FreeType and Qt
    // read a null glyph.
    Emf emf(rectl(0, 0, 2540, 2540), {543518841, 817}, {254, 16187646});
    emf.add(U_EMRSETTEXTCOLOR_set(cref(kBlue))).font(-20).add(textRecord("HHHH", 10, 10));
    emf.noPen().brush(kRed).rect(0, 0, 1, 1);
    const auto picture = emf.read();
    const Bitmap b = render(*picture);
    EXPECT_EQ(b.width(), 96);
    EXPECT_FALSE(picture->displayImage().isNull());
}

TEST(EmfMalformed, FuzzRegressionFilesLoadOrFailCleanly)
{
    testsupport::expectRegressionFilesLoadOrFailCleanly("emf", readEmfPicture, 256);
}

TEST(EmfMalformed, RepeatedFullPictureFiguresStopWhenThePaintingBudgetIsSpent)
{
    // 4096 x 4096 pixels: the budget covers about 256 full-picture fills.
    for (const int fills : {200, 300}) {
        Emf emf(rectl(0, 0, 108373, 108373), {960, 960}, {254, 254});
        emf.noPen().brush(kRed);
        for (int i = 0; i < fills; ++i)
            emf.rect(0, 0, 4096, 4096);
        emf.brush(kGreen).rect(0, 0, 10, 10);
        const auto picture = emf.read();
        ASSERT_EQ(picture->width(), 4096);
        EXPECT_EQ(render(*picture).pixel(5, 5), fills == 200 ? kGreen : kRed) << fills;
    }
}

TEST(EmfMalformed, NestingAndObjectCountsStayBounded)
{
    Emf emf = redBox();
    for (int i = 0; i < 5000; ++i)
        emf.add(U_EMRSAVEDC_set());
    emf.brush(kGreen);
    for (int i = 0; i < 6000; ++i)
        emf.add(U_EMRRESTOREDC_set(-1));
    // Saves beyond the limit were dropped: all restores lead back to red.
    emf.rect(40, 40, 50, 50);
    const Bitmap b = emf.draw();
    EXPECT_EQ(b.pixel(45, 45), kRed);
}
