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
#include <limits>
#include <optional>

using namespace metafixture;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;

namespace {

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
    static constexpr PictureKind kKind = PictureKind::EnhancedMetafile;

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

    // The file ends without EMR_EOF.
    Emf &withoutEof()
    {
        eof_ = false;
        return *this;
    }
    // The 32-bit field at `offset` of the finished file becomes `value`.
    Emf &patch(std::size_t offset, std::uint32_t value)
    {
        patches_.push_back({offset, value, 4});
        return *this;
    }

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out = bytes_;
        if (eof_) {
            Bytes eof;
            eof.u32(14).u32(20).u32(0).u32(16).u32(20);
            out.insert(out.end(), eof.data().begin(), eof.data().end());
        }
        for (const Patch &p : patches_)
            patchLe(out, p.offset, p.value, p.size);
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
    std::vector<Patch> patches_;
    std::uint32_t next_ = 1;
    bool eof_ = true;
};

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

// A red rectangle (10,10)-(30,20) without outline.
Emf redBox()
{
    Emf emf;
    emf.noPen().brush(kRed).rect(10, 10, 30, 20);
    return emf;
}

// A 2 x 2 DIB: red, green on top; blue, white below.
void quadDib(Bytes &info, Bytes &bits)
{
    dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, info, bits);
}

// The DIB of quadDib as the record builders take it.
struct Dib {
    Bytes info, bits;
    Dib() { quadDib(info, bits); }
    PU_BITMAPINFO bmi() { return reinterpret_cast<PU_BITMAPINFO>(info.data().data()); }
    char *px() { return reinterpret_cast<char *>(bits.data().data()); }
    std::uint32_t size() const { return std::uint32_t(bits.size()); }
};

// Region data (RGNDATA) of `rects`.
Bytes regionData(std::initializer_list<QRect> rects)
{
    Bytes d;
    d.u32(32).u32(1).u32(std::uint32_t(rects.size())).u32(std::uint32_t(16 * rects.size())).zeros(16);
    for (const QRect &r : rects)
        d.i32(r.left()).i32(r.top()).i32(r.right() + 1).i32(r.bottom() + 1);
    return d;
}

using Records = std::function<void(Emf &)>;
using Case = FigureCase<Emf>;

// A red fill without outline of the logical `box` after `setup`.
Records redBoxAfter(const Records &setup, U_RECTL box)
{
    return [=](Emf &e) {
        e.noPen().brush(kRed);
        setup(e);
        e.rect(box.left, box.top, box.right, box.bottom);
    };
}

// Rows of pictures drawn from their records, one behaviour a table.
using EmfPlayback = FigureTest<Emf>;

TEST_P(EmfPlayback, Draws)
{
    expectFigureCase(GetParam());
}

// --- size ------------------------------------------------------------------

// The frame is in hundredths of millimetres: pixels at 96 dpi.
std::vector<Case> sizeCases()
{
    const auto framed = [](U_RECTL frame) { return [=](Emf &e) { e = Emf(frame); }; };
    return {
        {"one inch square", framed(rectl(0, 0, 2540, 2540)), {}, QSize(96, 96)},
        {"one inch by half an inch", framed(rectl(0, 0, 2540, 1270)), {}, QSize(96, 48)},
        {"frame away from the origin", framed(rectl(100, 200, 100 + 5080, 200 + 2540)), {}, QSize(192, 96)},
        {"A4", framed(rectl(0, 0, 21000, 29700)), {}, QSize(794, 1123)},
        {"right of left is mirrored at the same size", framed(rectl(2540, 0, 0, 2540)), {}, QSize(96, 96)},
        // The bounds' top-left corner is the picture's origin.
        {"frame without area falls back to the inclusive bounds",
         [](Emf &e) {
             e = Emf(rectl(0, 0, 0, 0), {960, 960}, {254, 254}, rectl(10, 20, 59, 39));
             e.noPen().brush(kRed).rect(10, 20, 20, 30);
         },
         {all(QRect(0, 0, 10, 10), kRed), at(10, 0, kBackground)}, QSize(50, 20)},
        // A 300-dpi reference device (A4 at 2480 x 3508 pixels): 150 device
        // pixels are half an inch, 48 picture pixels.
        {"reference device resolution scales the drawing",
         [](Emf &e) {
             e = Emf(rectl(0, 0, 2540, 2540), {2480, 3508}, {210, 297});
             e.noPen().brush(kRed).rect(0, 0, 150, 150);
         },
         {at(46, 46, kRed), at(50, 50, kBackground)}, QSize(96, 96)},
    };
}
INSTANTIATE_TEST_SUITE_P(Size, EmfPlayback, ::testing::ValuesIn(sizeCases()), PhraseName());

// --- figures ---------------------------------------------------------------

std::vector<Case> figureCases()
{
    // Two squares wound the same way: alternate leaves a hole, winding not.
    const auto twoSquares = [](std::uint32_t mode) {
        return [=](Emf &e) {
            const U_POINTL points[] = {pointl(10, 10), pointl(90, 10), pointl(90, 90), pointl(10, 90),
                                       pointl(30, 30), pointl(70, 30), pointl(70, 70), pointl(30, 70)};
            const std::uint32_t counts[] = {4, 4};
            e.noPen().brush(kRed).add(U_EMRSETPOLYFILLMODE_set(mode));
            e.add(U_EMRPOLYPOLYGON_set(U_RCL_DEF, 2, counts, 8, points));
        };
    };
    // A red triangle and a blue line in the records' 32- or 16-bit form.
    const auto triangleAndLine = [](bool small) {
        return [=](Emf &e) {
            const U_POINTL triangle[] = {pointl(10, 10), pointl(80, 10), pointl(10, 80)};
            const U_POINT16 triangle16[] = {{10, 10}, {80, 10}, {10, 80}};
            e.noPen().brush(kRed);
            e.add(small ? U_EMRPOLYGON16_set(U_RCL_DEF, 3, triangle16) : U_EMRPOLYGON_set(U_RCL_DEF, 3, triangle));
            e.pen(kBlue);
            const U_POINTL line[] = {pointl(10, 90), pointl(90, 90)};
            const U_POINT16 line16[] = {{10, 90}, {90, 90}};
            e.add(small ? U_EMRPOLYLINE16_set(U_RCL_DEF, 2, line16) : U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
        };
    };
    const std::vector<PixelCheck> triangleAndLineChecks = {at(20, 20, kRed), at(70, 70, kBackground),
                                                           at(50, 90, kBlue), at(50, 89, kBackground)};
    return {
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
        {"PolygonAndPolylineIn32BitForm", triangleAndLine(false), triangleAndLineChecks},
        {"PolygonAndPolylineIn16BitForm", triangleAndLine(true), triangleAndLineChecks},
        {"PolyPolygonAlternateLeavesAHole", twoSquares(U_ALTERNATE), {at(20, 20, kRed), at(50, 50, kBackground)}},
        {"PolyPolygonWindingFillsTheInnerSquare", twoSquares(U_WINDING), {at(20, 20, kRed), at(50, 50, kRed)}},
        {"PolyPolygonIn16BitForm",
         [](Emf &e) {
             const U_POINT16 points16[] = {{10, 10}, {40, 10}, {40, 40}, {50, 50}, {90, 50}, {90, 90}};
             const std::uint32_t counts16[] = {3, 3};
             e.noPen().brush(kBlue).add(U_EMRPOLYPOLYGON16_set(U_RCL_DEF, 2, counts16, 6, points16));
         },
         {at(35, 15, kBlue), at(85, 60, kBlue), at(15, 35, kBackground)}},
        {"GradientFillRectanglesAndTriangles",
         [](Emf &e) {
             const U_TRIVERTEX vertices[] = {{0, 0, 0xFF00, 0, 0, 0},  {80, 20, 0, 0, 0xFF00, 0},
                                             {0, 40, 0, 0xFF00, 0, 0}, {80, 60, 0, 0xFF00, 0, 0},
                                             {0, 70, 0xFF00, 0, 0, 0}, {90, 70, 0, 0xFF00, 0, 0},
                                             {0, 95, 0, 0, 0xFF00, 0}};
             const std::uint32_t rects[] = {0, 1, 2, 3};
             const std::uint32_t triangle[] = {4, 5, 6, 0, 1, 99}; // the second names a vertex that is not there
             e.add(U_EMRGRADIENTFILL_set(U_RCL_DEF, 7, 2, U_GRADIENT_FILL_RECT_H, const_cast<PU_TRIVERTEX>(vertices),
                                         rects));
             e.add(U_EMRGRADIENTFILL_set(U_RCL_DEF, 7, 2, U_GRADIENT_FILL_TRIANGLE,
                                         const_cast<PU_TRIVERTEX>(vertices), triangle));
         },
         // Red on the left, blue on the right, a mix between; the triangle
         // takes its corners' mean colour.
         {near(2, 10, kRed, 14), near(78, 10, kBlue, 14), near(40, 10, qRgb(128, 0, 128), 8), at(85, 10, kBackground),
          all(QRect(0, 40, 80, 20), kGreen), near(10, 75, qRgb(85, 85, 85), 2), at(80, 90, kBackground)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Figures, EmfPlayback, ::testing::ValuesIn(figureCases()), PhraseName());

// A blue rectangle drawn over red with each binary raster operation.
std::vector<Case> rasterOperationCases()
{
    const auto overRed = [](std::uint32_t rop2) {
        return [=](Emf &e) {
            e.noPen().brush(kRed).rect(0, 0, 40, 40).add(U_EMRSETROP2_set(rop2)).brush(kBlue).rect(10, 10, 30, 30);
        };
    };
    const auto gives = [](QRgb colour) { return std::vector<PixelCheck>{near(20, 20, colour, 0), at(5, 5, kRed)}; };
    return {
        {"R2_COPYPEN", overRed(13), gives(kBlue)},      {"R2_NOP", overRed(11), gives(kRed)},
        {"R2_NOT", overRed(6), gives(0xff00ffff)},      {"R2_XORPEN", overRed(7), gives(0xffff00ff)},
        {"R2_BLACK", overRed(1), gives(kBlack)},        {"R2_WHITE", overRed(16), gives(kWhite)},
        {"R2_MERGEPEN", overRed(15), gives(0xffff00ff)},
    };
}
INSTANTIATE_TEST_SUITE_P(RasterOperations, EmfPlayback, ::testing::ValuesIn(rasterOperationCases()), PhraseName());

// --- hatches and dashes ------------------------------------------------------

std::vector<Case> patternCases()
{
    // A 64 x 64 cross hatch, blue on white in `mode`.
    const auto crossHatch = [](std::uint32_t mode) {
        return [=](Emf &e) {
            e.add(U_EMRSETBKMODE_set(mode)).add(U_EMRSETBKCOLOR_set(cref(kWhite)));
            e.noPen().brush(kBlue, U_BS_HATCHED, U_HS_CROSS).rect(0, 0, 64, 64);
        };
    };
    const QRect crossArea(0, 0, 64, 64);
    const PixelCheck someHatch = countAbove(crossArea, kBlue, 64 * 4);
    const PixelCheck notTooMuch = countBelow(crossArea, kBlue, 64 * 64 / 2);
    // A 32 x 32 hatch of `style` on the transparent background.
    const auto hatch = [](std::uint32_t style) {
        return [=](Emf &e) {
            e.add(U_EMRSETBKMODE_set(U_TRANSPARENT)).noPen().brush(kBlue, U_BS_HATCHED, style).rect(0, 0, 32, 32);
        };
    };
    const QRect square(0, 0, 32, 32);
    // A dashed blue line across row 50, the gaps green in opaque mode.
    const auto dashed = [](std::uint32_t mode) {
        return [=](Emf &e) {
            e.add(U_EMRSETBKMODE_set(mode)).add(U_EMRSETBKCOLOR_set(cref(kGreen))).pen(kBlue, 0, U_PS_DASH);
            const U_POINTL line[] = {pointl(0, 50), pointl(95, 50)};
            e.add(U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
        };
    };
    const QRect row(0, 50, 96, 1);
    // A 10-unit geometric pen from (20, 50) to (70, 50) with `cap`.
    const auto capped = [](std::uint32_t cap) {
        return [=](Emf &e) {
            PU_EXTLOGPEN elp = extlogpen_set(U_PS_GEOMETRIC | cap, 10, U_BS_SOLID, cref(kBlue), 0, 0, nullptr);
            e.add(U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp));
            std::free(elp);
            e.add(U_EMRSELECTOBJECT_set(1));
            const U_POINTL line[] = {pointl(20, 50), pointl(70, 50)};
            e.add(U_EMRPOLYLINE_set(U_RCL_DEF, 2, line));
        };
    };
    return {
        {"cross hatch on an opaque background", crossHatch(U_OPAQUE),
         {someHatch, notTooMuch, only(crossArea, kBlue, kWhite), at(70, 70, kBackground)}},
        {"cross hatch on a transparent background", crossHatch(U_TRANSPARENT),
         {someHatch, notTooMuch, countIs(crossArea, kWhite, 0), only(crossArea, kBlue, kBackground),
          at(70, 70, kBackground)}},
        // Horizontal hatch: whole rows of the colour; vertical: whole columns.
        {"horizontal hatch runs in rows", hatch(U_HS_HORIZONTAL), {fullRows(square, kBlue, 4)}},
        {"vertical hatch runs in columns", hatch(U_HS_VERTICAL), {fullColumns(square, kBlue, 4)}},
        // Every hatch pixel lies on one diagonal family, repeating every 8.
        {"forward diagonal hatch falls to the right", hatch(U_HS_FDIAGONAL),
         {fallingDiagonals(square, kBlue, 1), countIs(square, kBlue, 32 * 32 / 8)}},
        {"backward diagonal hatch rises to the right", hatch(U_HS_BDIAGONAL),
         {risingDiagonals(square, kBlue, 1), countIs(square, kBlue, 32 * 32 / 8)}},
        {"dashed pen leaves gaps in transparent mode", dashed(U_TRANSPARENT),
         {countAbove(row, kBlue, 50), countBelow(row, kBlue, 90), only(row, kBlue, kBackground)}},
        {"dashed pen fills its gaps in opaque mode", dashed(U_OPAQUE),
         {countAbove(row, kBlue, 50), countBelow(row, kBlue, 90), only(row, kBlue, kGreen)}},
        {"geometric pen with flat end caps", capped(U_PS_ENDCAP_FLAT),
         {at(45, 46, kBlue), at(45, 53, kBlue), at(45, 57, kBackground), at(17, 50, kBackground)}},
        {"geometric pen with square end caps", capped(U_PS_ENDCAP_SQUARE),
         {at(45, 46, kBlue), at(45, 53, kBlue), at(45, 57, kBackground), at(17, 50, kBlue)}},
    };
}
INSTANTIATE_TEST_SUITE_P(HatchesAndPens, EmfPlayback, ::testing::ValuesIn(patternCases()), PhraseName());

// --- text ------------------------------------------------------------------

// Text records in a 20-unit (16 for the turned one) sans face, and where
// their ink lies.
std::vector<Case> textCases()
{
    // Transparent background, blue text, the font selected.
    const auto blueText = [](Emf &e, int height = -20, int escapement = 0) {
        e.add(U_EMRSETBKMODE_set(U_TRANSPARENT)).add(U_EMRSETTEXTCOLOR_set(cref(kBlue)));
        e.font(height, "DejaVu Sans", escapement);
    };
    return {
        {"TextDrawsInTheTextColourFromItsReferencePoint",
         [=](Emf &e) {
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
         [=](Emf &e) {
             blueText(e);
             e.add(textRecord("II", 10, 10, 0, rectl(0, 0, -1, -1), {60, 60}));
         },
         {countAbove(QRect(8, 10, 10, 20), kBlue, 5), countAbove(QRect(68, 10, 10, 20), kBlue, 5),
          countIs(QRect(25, 0, 40, 96), kBlue, 0)}},
        {"AlignmentRightAndBaseline",
         [=](Emf &e) {
             blueText(e);
             e.add(U_EMRSETTEXTALIGN_set(2 | 24)); // TA_RIGHT | TA_BASELINE
             e.add(textRecord("HH", 80, 60));
         },
         {countAbove(QRect(50, 40, 30, 20), kBlue, 30), countIs(QRect(81, 0, 15, 96), kBlue, 0),
          countIs(QRect(0, 62, 96, 34), kBlue, 0)}},
        {"UpdateCurrentPositionAdvancesAfterEachText",
         [=](Emf &e) {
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
         [=](Emf &e) {
             blueText(e, -16, 900);
             e.add(U_EMRSETTEXTALIGN_set(24 /* TA_BASELINE */)).add(textRecord("HHHH", 40, 90));
         },
         {countAbove(QRect(26, 40, 14, 50), kBlue, 60), countIs(QRect(41, 0, 55, 96), kBlue, 0),
          countIs(QRect(0, 91, 96, 5), kBlue, 0)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Text, EmfPlayback, ::testing::ValuesIn(textCases()), PhraseName());

// --- paths -----------------------------------------------------------------

std::vector<Case> pathCases()
{
    return {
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
    };
}
INSTANTIATE_TEST_SUITE_P(Paths, EmfPlayback, ::testing::ValuesIn(pathCases()), PhraseName());

// --- bitmaps ---------------------------------------------------------------

// Records that draw the 2 x 2 DIB of quadDib (red, green on top; blue,
// white below), and the pixels they give.
std::vector<Case> bitmapCases()
{
    return {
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
        // A 2 x 1 32-bit DIB of premultiplied pixels, opaque red then clear,
        // blended over white with its pixels' alpha and with half constant
        // alpha.
        {"AlphaBlendWithConstantAndPixelAlpha",
         [](Emf &e) {
             Bytes info, bits;
             info.u32(40).i32(2).i32(1).u16(1).u16(32).u32(0).u32(8).i32(0).i32(0).u32(0).u32(0);
             bits.u8(0).u8(0).u8(255).u8(255).u8(0).u8(0).u8(0).u8(0);
             const auto blend = [&](int x, std::uint8_t global, std::uint8_t format) {
                 e.add(U_EMRALPHABLEND_set(U_RCL_DEF, pointl(x, 0), pointl(20, 10), pointl(0, 0), pointl(2, 1),
                                           xform_set(1, 0, 0, 1, 0, 0), cref(kWhite), U_DIB_RGB_COLORS,
                                           U_BLEND{0, 0, global, format},
                                           reinterpret_cast<PU_BITMAPINFO>(info.data().data()),
                                           std::uint32_t(bits.size()), reinterpret_cast<char *>(bits.data().data())));
             };
             e.noPen().brush(kWhite).rect(0, 0, 96, 96);
             blend(0, 255, 1 /* AC_SRC_ALPHA */);
             blend(40, 128, 0);
         },
         // The clear pixel lets the white below show; then half of the
         // opaque red over white, and half of black over white.
         {at(5, 5, kRed), at(15, 5, kWhite), near(45, 5, qRgb(255, 127, 127), 2),
          near(55, 5, qRgb(127, 127, 127), 2)}},
        {"BlitWithoutBitmapUsesTheBrush",
         [](Emf &e) {
             e.brush(kGreen);
             e.add(U_EMRBITBLT_set(U_RCL_DEF, pointl(10, 10), pointl(20, 20), pointl(0, 0),
                                   xform_set(1, 0, 0, 1, 0, 0), cref(kWhite), U_DIB_RGB_COLORS, U_PATCOPY, nullptr, 0,
                                   nullptr));
             e.add(U_EMRBITBLT_set(U_RCL_DEF, pointl(40, 10), pointl(20, 20), pointl(0, 0),
                                   xform_set(1, 0, 0, 1, 0, 0), cref(kWhite), U_DIB_RGB_COLORS, U_BLACKNESS, nullptr,
                                   0, nullptr));
         },
         {all(QRect(10, 10, 20, 20), kGreen), all(QRect(40, 10, 20, 20), kBlack), at(35, 15, kBackground)}},
        {"DibPatternBrushTilesItsBitmap",
         [](Emf &e) {
             Dib d;
             const std::uint32_t index = e.nextObject();
             e.add(U_EMRCREATEDIBPATTERNBRUSHPT_set(index, U_DIB_RGB_COLORS, d.bmi(), d.size(), d.px()));
             e.add(U_EMRSELECTOBJECT_set(index)).noPen().rect(0, 0, 8, 8);
         },
         {at(0, 0, kRed), at(1, 0, kGreen), at(2, 1, kBlue), at(3, 3, kWhite)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Bitmaps, EmfPlayback, ::testing::ValuesIn(bitmapCases()), PhraseName());

// The pixels a playback's bitmaps may decode are one budget over all its
// records: four 2 x 2 bitmaps, and a budget for some of them, draw those
// and leave the records after them undrawn.
struct BudgetCase {
    const char *name;
    std::int64_t budget;
    int drawn;
};
void PrintTo(const BudgetCase &c, std::ostream *os)
{
    *os << c.name;
}

class EmfDibBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(EmfDibBudget, DrawsTheBitmapsItCovers)
{
    Dib d;
    Emf emf;
    for (int i = 0; i < 4; ++i)
        emf.add(U_EMRSTRETCHDIBITS_set(U_RCL_DEF, pointl(20 * i, 10), pointl(10, 10), pointl(0, 0), pointl(2, 2),
                                       U_DIB_RGB_COLORS, U_SRCCOPY, d.bmi(), d.size(), d.px()));
    const std::unique_ptr<Picture> picture = emf.read();
    const auto &metafile = dynamic_cast<const MetafilePicture &>(*picture);
    QImage image(picture->width(), picture->height(), QImage::Format_RGB32);
    image.fill(kBackground);
    metafile.render(image, GetParam().budget);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(image.pixel(20 * i + 2, 12), i < GetParam().drawn ? kRed : kBackground) << "bitmap " << i;
}

INSTANTIATE_TEST_SUITE_P(Playback, EmfDibBudget,
                         ::testing::Values(BudgetCase{"none", 0, 0}, BudgetCase{"less than one bitmap", 3, 0},
                                           BudgetCase{"one bitmap", 4, 1},
                                           BudgetCase{"one pixel short of three", 11, 2},
                                           BudgetCase{"three bitmaps", 12, 3}, BudgetCase{"all four", 16, 4},
                                           BudgetCase{"the playback limit", kMaxPlaybackDibPixels, 4}),
                         PhraseName());

// --- mapping and transforms ----------------------------------------------------

// Where a red fill of a logical box lands under mapping modes and extents.
std::vector<Case> mappingCases()
{
    return {
        {"anisotropic halves",
         redBoxAfter(
             [](Emf &e) {
                 e.add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{100, 100}));
                 e.add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 25}));
             },
             rectl(20, 20, 60, 60)),
         filledExactly(QRect(10, 5, 20, 10), kRed)},
        {"isotropic keeps the smaller scale",
         redBoxAfter(
             [](Emf &e) {
                 e.add(U_EMRSETMAPMODE_set(U_MM_ISOTROPIC)).add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{100, 100}));
                 e.add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 80}));
             },
             rectl(20, 20, 60, 60)),
         filledExactly(QRect(10, 10, 20, 20), kRed)},
        {"window origin", redBoxAfter([](Emf &e) { e.add(U_EMRSETWINDOWORGEX_set(pointl(100, 100))); },
                                      rectl(110, 120, 130, 140)),
         filledExactly(QRect(10, 20, 20, 20), kRed)},
        {"viewport origin",
         redBoxAfter([](Emf &e) { e.add(U_EMRSETVIEWPORTORGEX_set(pointl(5, 6))); }, rectl(10, 10, 20, 20)),
         filledExactly(QRect(15, 16, 10, 10), kRed)},
        {"extents ignored in MM_TEXT",
         redBoxAfter(
             [](Emf &e) {
                 e.add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{10, 10})).add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 50}));
             },
             rectl(10, 10, 20, 20)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"flipped y",
         redBoxAfter(
             [](Emf &e) {
                 e.add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{96, -96}));
                 e.add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{96, 96})).add(U_EMRSETWINDOWORGEX_set(pointl(0, 96)));
             },
             rectl(10, 10, 20, 20)),
         filledExactly(QRect(10, 76, 10, 10), kRed)},
        // 0.1 mm units, y up: 254 units are one inch, 96 pixels.
        {"lometric",
         redBoxAfter(
             [](Emf &e) {
                 e.add(U_EMRSETMAPMODE_set(U_MM_LOMETRIC)).add(U_EMRSETVIEWPORTORGEX_set(pointl(0, 96)));
             },
             rectl(0, 254, 127, 127)),
         filledExactly(QRect(0, 0, 48, 48), kRed)},
        {"twips",
         redBoxAfter(
             [](Emf &e) { e.add(U_EMRSETMAPMODE_set(U_MM_TWIPS)).add(U_EMRSETVIEWPORTORGEX_set(pointl(0, 96))); },
             rectl(0, 1440, 720, 720)),
         filledExactly(QRect(0, 0, 48, 48), kRed)},
        {"zero extents are refused",
         redBoxAfter(
             [](Emf &e) {
                 e.add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{0, 100}));
                 e.add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 0})).add(U_EMRSCALEWINDOWEXTEX_set(1, 0, 1, 0));
             },
             rectl(10, 10, 20, 20)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"unknown mode is refused",
         redBoxAfter([](Emf &e) { e.add(U_EMRSETMAPMODE_set(0)).add(U_EMRSETMAPMODE_set(99)); },
                     rectl(10, 10, 20, 20)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
        {"scale window extent",
         redBoxAfter(
             [](Emf &e) {
                 e.add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC)).add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{50, 50}));
                 e.add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{50, 50})).add(U_EMRSCALEWINDOWEXTEX_set(2, 1, 2, 1));
             },
             rectl(20, 20, 40, 40)),
         filledExactly(QRect(10, 10, 10, 10), kRed)},
    };
}
INSTANTIATE_TEST_SUITE_P(Mapping, EmfPlayback, ::testing::ValuesIn(mappingCases()), PhraseName());

// Where the logical (0,0)-(10,10) box lands under world transforms.
std::vector<Case> worldTransformCases()
{
    const auto boxAfter = [](const Records &setup) { return redBoxAfter(setup, rectl(0, 0, 10, 10)); };
    const auto set = [](U_XFORM x) { return U_EMRSETWORLDTRANSFORM_set(x); };
    const auto modify = [](U_XFORM x, std::uint32_t mode) { return U_EMRMODIFYWORLDTRANSFORM_set(x, mode); };
    return {
        {"scale and translate", boxAfter([=](Emf &e) { e.add(set(xform_set(2, 0, 0, 2, 10, 10))); }),
         filledExactly(QRect(10, 10, 20, 20), kRed)},
        {"left multiply acts first",
         boxAfter([=](Emf &e) {
             e.add(set(xform_set(2, 0, 0, 2, 0, 0))).add(modify(xform_set(1, 0, 0, 1, 5, 5), U_MWT_LEFTMULTIPLY));
         }),
         filledExactly(QRect(10, 10, 20, 20), kRed)},
        {"right multiply acts last",
         boxAfter([=](Emf &e) {
             e.add(set(xform_set(2, 0, 0, 2, 0, 0))).add(modify(xform_set(1, 0, 0, 1, 5, 5), U_MWT_RIGHTMULTIPLY));
         }),
         filledExactly(QRect(5, 5, 20, 20), kRed)},
        {"identity resets",
         boxAfter([=](Emf &e) {
             e.add(set(xform_set(2, 0, 0, 2, 7, 7))).add(modify(xform_set(0, 0, 0, 0, 0, 0), U_MWT_IDENTITY));
         }),
         filledExactly(QRect(0, 0, 10, 10), kRed)},
        {"singular is refused",
         boxAfter([=](Emf &e) { e.add(set(xform_set(1, 0, 0, 1, 30, 30))).add(set(xform_set(1, 2, 2, 4, 0, 0))); }),
         filledExactly(QRect(30, 30, 10, 10), kRed)},
        {"not finite is refused",
         boxAfter([=](Emf &e) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             const float inf = std::numeric_limits<float>::infinity();
             e.add(set(xform_set(1, 0, 0, 1, 30, 30))).add(set(xform_set(nan, 0, 0, 1, 0, 0)));
             e.add(modify(xform_set(1, 0, 0, inf, 0, 0), U_MWT_LEFTMULTIPLY));
         }),
         filledExactly(QRect(30, 30, 10, 10), kRed)},
        {"a product beyond the float range is refused",
         boxAfter([=](Emf &e) {
             e.add(set(xform_set(1e20f, 0, 0, 1e20f, 0, 0)));
             e.add(modify(xform_set(1e20f, 0, 0, 1e20f, 0, 0), U_MWT_LEFTMULTIPLY));
             e.add(modify(xform_set(1e-20f, 0, 0, 1e-20f, 30, 30), U_MWT_RIGHTMULTIPLY));
         }),
         filledExactly(QRect(30, 30, 10, 10), kRed)},
        // A quarter turn about the origin then a shift: (0..40, 0..10)
        // becomes x 40..50 (from 50 - y), y 0..40.
        {"rotation turns the figure",
         redBoxAfter([=](Emf &e) { e.add(set(xform_set(0, 1, -1, 0, 50, 0))); }, rectl(0, 0, 40, 10)),
         {at(45, 20, kRed), at(20, 5, kBackground), at(45, 45, kBackground)}},
    };
}
INSTANTIATE_TEST_SUITE_P(WorldTransforms, EmfPlayback, ::testing::ValuesIn(worldTransformCases()), PhraseName());

// --- state, clipping and objects ---------------------------------------------

std::vector<Case> stateCases()
{
    // Brush red, save, brush green, save, brush blue, then `restores` (the
    // RestoreDC arguments) and a box at (10, 10).
    const auto restoring = [](std::vector<int> restores) {
        return [=](Emf &e) {
            e.noPen().brush(kRed).add(U_EMRSAVEDC_set()).brush(kGreen).add(U_EMRSAVEDC_set()).brush(kBlue);
            for (const int r : restores)
                e.add(U_EMRRESTOREDC_set(r));
            e.rect(10, 10, 20, 20);
        };
    };
    const auto boxIs = [](QRgb colour) { return std::vector<PixelCheck>{at(15, 15, colour)}; };
    return {
        {"latest", restoring({-1}), boxIs(kGreen)},
        {"two back", restoring({-2}), boxIs(kRed)},
        {"one at a time", restoring({-1, -1}), boxIs(kRed)},
        {"more restores than saves are ignored", restoring({-1, -1, -1, -1}), boxIs(kRed)},
        {"too far back is ignored", restoring({-3}), boxIs(kBlue)},
        {"positive is not relative in EMF", restoring({1}), boxIs(kBlue)},
        {"zero is ignored", restoring({0}), boxIs(kBlue)},
        {"restore brings back mapping and clip",
         [](Emf &e) {
             e.noPen().brush(kRed).add(U_EMRSAVEDC_set());
             e.add(U_EMRSETWINDOWORGEX_set(pointl(-50, -50))).add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 5, 5)));
             e.add(U_EMRRESTOREDC_set(-1)).rect(10, 10, 20, 20);
         },
         {all(QRect(10, 10, 10, 10), kRed)}},
    };
}
INSTANTIATE_TEST_SUITE_P(SaveAndRestore, EmfPlayback, ::testing::ValuesIn(stateCases()), PhraseName());

std::vector<Case> clipCases()
{
    return {
        {"clip rectangles intersect and exclude",
         [](Emf &e) {
             e.noPen().brush(kRed);
             e.add(U_EMRINTERSECTCLIPRECT_set(rectl(10, 10, 50, 50)));
             e.add(U_EMREXCLUDECLIPRECT_set(rectl(20, 20, 30, 30)));
             e.rect(0, 0, 96, 96);
         },
         {at(15, 15, kRed), at(25, 25, kBackground), at(55, 55, kBackground),
          countIs(QRect(0, 0, 96, 96), kRed, 40 * 40 - 10 * 10)}},
        {"clip regions selected combined and offset",
         [](Emf &e) {
             e.noPen().brush(kRed);
             const Bytes region = regionData({QRect(10, 10, 20, 20)});
             e.raw(U_EMR_EXTSELECTCLIPRGN,
                   Bytes().u32(std::uint32_t(region.size())).u32(5 /* RGN_COPY */).raw(region.data()));
             e.add(U_EMROFFSETCLIPRGN_set(pointl(20, 0)));
             const Bytes more = regionData({QRect(60, 60, 10, 10)});
             e.raw(U_EMR_EXTSELECTCLIPRGN,
                   Bytes().u32(std::uint32_t(more.size())).u32(2 /* RGN_OR */).raw(more.data()));
             e.rect(0, 0, 96, 96);
             // RGN_COPY without data removes the clip.
             e.raw(U_EMR_EXTSELECTCLIPRGN, Bytes().u32(0).u32(5));
             e.brush(kBlue).rect(0, 90, 96, 96);
         },
         {all(QRect(30, 10, 20, 20), kRed), all(QRect(60, 60, 10, 10), kRed),
          countIs(QRect(0, 0, 96, 96), kRed, 400 + 100), all(QRect(0, 90, 96, 6), kBlue)}},
        {"region fill frame and invert",
         [](Emf &e) {
             e.add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, cref(kRed), 0)));
             const Bytes region = regionData({QRect(10, 10, 20, 20)});
             e.raw(U_EMR_FILLRGN, Bytes().zeros(16).u32(std::uint32_t(region.size())).u32(1).raw(region.data()));
             const Bytes framed = regionData({QRect(50, 10, 20, 20)});
             e.raw(U_EMR_FRAMERGN,
                   Bytes().zeros(16).u32(std::uint32_t(framed.size())).u32(1).i32(2).i32(2).raw(framed.data()));
             const Bytes inverted = regionData({QRect(10, 50, 10, 10)});
             e.raw(U_EMR_INVERTRGN, Bytes().zeros(16).u32(std::uint32_t(inverted.size())).raw(inverted.data()));
         },
         {all(QRect(10, 10, 20, 20), kRed), all(QRect(50, 10, 20, 2), kRed), all(QRect(50, 10, 2, 20), kRed),
          at(60, 20, kBackground), at(15, 55, kBackground ^ 0x00ffffff)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Clip, EmfPlayback, ::testing::ValuesIn(clipCases()), PhraseName());

// The object table: what brush a box at (10, 10) is filled with after
// selecting brush 1 (red), creating brush 2 (green) and the row's steps.
std::vector<Case> objectCases()
{
    const auto after = [](const Records &steps) {
        return [=](Emf &e) {
            e.noPen();
            e.add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, cref(kRed), 0)));
            e.add(U_EMRSELECTOBJECT_set(1));
            e.add(U_EMRCREATEBRUSHINDIRECT_set(2, logbrush_set(U_BS_SOLID, cref(kGreen), 0)));
            steps(e);
            e.rect(10, 10, 20, 20);
        };
    };
    const auto boxIs = [](QRgb colour) { return std::vector<PixelCheck>{at(15, 15, colour)}; };
    return {
        {"select the second", after([](Emf &e) { e.add(U_EMRSELECTOBJECT_set(2)); }), boxIs(kGreen)},
        {"deleted object cannot be selected",
         after([](Emf &e) { e.add(U_EMRDELETEOBJECT_set(2)).add(U_EMRSELECTOBJECT_set(2)); }), boxIs(kRed)},
        {"deleting twice is harmless", after([](Emf &e) {
             e.add(U_EMRDELETEOBJECT_set(2)).add(U_EMRDELETEOBJECT_set(2)).add(U_EMRDELETEOBJECT_set(9));
         }),
         boxIs(kRed)},
        {"deleting the selected one keeps it selected",
         after([](Emf &e) { e.add(U_EMRSELECTOBJECT_set(2)).add(U_EMRDELETEOBJECT_set(2)); }), boxIs(kGreen)},
        {"indices beyond the table", after([](Emf &e) {
             e.add(U_EMRSELECTOBJECT_set(0x7FFFFFFF)).add(U_EMRSELECTOBJECT_set(70000)).add(U_EMRSELECTOBJECT_set(0));
             e.add(U_EMRCREATEBRUSHINDIRECT_set(0x7FFFFFF0, logbrush_set(U_BS_SOLID, cref(kBlue), 0)));
             e.add(U_EMRSELECTOBJECT_set(0x7FFFFFF0));
         }),
         boxIs(kRed)},
        {"index 0 is never an object", after([](Emf &e) {
             e.add(U_EMRCREATEBRUSHINDIRECT_set(0, logbrush_set(U_BS_SOLID, cref(kBlue), 0)));
             e.add(U_EMRSELECTOBJECT_set(0));
         }),
         boxIs(kRed)},
        {"stock black brush", after([](Emf &e) { e.add(U_EMRSELECTOBJECT_set(U_BLACK_BRUSH)); }), boxIs(kBlack)},
        {"stock null brush", after([](Emf &e) { e.add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH)); }), boxIs(kBackground)},
        {"unknown stock object", after([](Emf &e) { e.add(U_EMRSELECTOBJECT_set(0x80000063)); }), boxIs(kRed)},
        {"a pen does not replace the brush", after([](Emf &e) {
             e.add(U_EMRCREATEPEN_set(3, logpen_set(U_PS_NULL, U_POINT{0, 0}, cref(kBlue))));
             e.add(U_EMRSELECTOBJECT_set(3));
         }),
         boxIs(kRed)},
    };
}
INSTANTIATE_TEST_SUITE_P(Objects, EmfPlayback, ::testing::ValuesIn(objectCases()), PhraseName());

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

// Bytes the reader refuses, and its message.
class EmfRefusal : public MessageTest {};

TEST_P(EmfRefusal, GivesTheMessage)
{
    expectMessageCase(readEmfPicture, GetParam(), "emf");
}

std::vector<MessageCase> headerMessageCases()
{
    const std::vector<std::uint8_t> good = redBox().bytes();
    const std::string text = "This is a text file, not an enhanced metafile at all. It is long enough to hold a "
                             "header and still is no metafile.";
    const auto first = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + long(n)); };
    const char *const readError = "Stream read error";
    const char *const notValid = "Metafile is not valid";
    return {
        {"empty", {}, readError},
        {"three bytes", {1, 0, 0}, readError},
        {"ends inside the header", first(60), readError},
        {"ends before the signature", first(30), readError},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end()), notValid},
        {"short text", {'a', 'b', 'c', 'd', 'e'}, notValid},
        {"record type", redBox().patch(0, 2).bytes(), notValid},
        {"signature", redBox().patch(40, 0x20464D45).bytes(), notValid},
        {"header size below the header", redBox().patch(4, 80).bytes(), notValid},
        {"header size beyond the file", redBox().patch(4, 100000).bytes(), readError},
        {"a placeable WMF", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0x60, 0, 0, 0, 0, 0, 0, 0},
         notValid},
        // A huge frame fails with the limit it passes.
        {"huge frame", Emf(rectl(0, 0, 2000000000, 2000000000)).bytes(),
         AllOf(StartsWith("Picture of "), EndsWith("(at most 268435456 pixels)"))},
        // Few pixels, but rows longer than a picture can hold.
        {"frame wider than a row holds", Emf(rectl(0, 0, 2000000000, 20)).bytes(),
         AllOf(StartsWith("Picture of "), EndsWith("(at most 67108863 pixels wide)"))},
    };
}
INSTANTIATE_TEST_SUITE_P(Headers, EmfRefusal, ::testing::ValuesIn(headerMessageCases()), PhraseName());

// Files that go wrong after their header play what they can.
std::vector<Case> malformedPlaybackCases()
{
    const auto framedBy = [](const char *name, std::uint32_t size) {
        return badlyFramed(name, redBox(), U_EMR_RECTANGLE, Bytes().i32(40).i32(40).i32(60).i32(60), size);
    };
    return {
        // Total size, record count and handle count far beyond the truth,
        // no reference device (96 dpi then).
        {"header fields that lie do not matter",
         [](Emf &e) {
             e = redBox();
             e.patch(48, 0xFFFFFFF0).patch(52, 0xFFFFFFF0).patch(56, 0xFFFFFFFF).patch(72, 0).patch(80, 0);
         },
         {all(QRect(10, 10, 20, 10), kRed)}},
        framedBy("record size 0", 0),
        framedBy("record size below the record header", 4),
        framedBy("record size past the end", 4096),
        framedBy("record size near 2 to the 32", 0xFFFFFFF8),
        {"file without EMR_EOF plays what it has", [](Emf &e) { e = redBox().withoutEof(); }, {at(15, 15, kRed)}},
        // A reference device of 2 million pixels per mm across and 5e-5
        // down: glyphs rendered under that transform failed inside FreeType
        // and Qt read a null glyph.
        {"text under an extremely stretched mapping is drawn as outlines",
         [](Emf &e) {
             e = Emf(rectl(0, 0, 2540, 2540), {543518841, 817}, {254, 16187646});
             e.add(U_EMRSETTEXTCOLOR_set(cref(kBlue))).font(-20).add(textRecord("HHHH", 10, 10));
             e.noPen().brush(kRed).rect(0, 0, 1, 1);
         },
         {}, QSize(96, 96)},
    };
}
INSTANTIATE_TEST_SUITE_P(Malformed, EmfPlayback, ::testing::ValuesIn(malformedPlaybackCases()), PhraseName());

// A record whose contents do not fit is skipped: what came before it (the
// red box) and what comes after it (a green one) are drawn.
Case skipped(const char *name, std::uint32_t type, const Bytes &params)
{
    return {name,
            [=](Emf &e) {
                e = redBox();
                e.raw(type, params);
                if (type == U_EMR_EXTCREATEFONTINDIRECTW)
                    e.add(U_EMRSELECTOBJECT_set(9)).add(textRecord("HH", 50, 50));
                e.brush(kGreen).rect(70, 70, 80, 80);
            },
            {at(15, 15, kRed), at(75, 75, kGreen)}};
}

std::vector<Case> skippedCases()
{
    Bytes info, bits;
    quadDib(info, bits);
    const std::uint32_t bmiAt = 80;
    const std::uint32_t bitsAt = bmiAt + 40;
    // EMR_STRETCHDIBITS written by hand so that its offsets can lie.
    const auto dibRecord = [&](std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                               std::uint32_t cbBits, const Bytes &dib) {
        Bytes p;
        p.zeros(16).i32(40).i32(40).i32(0).i32(0).i32(2).i32(2);
        p.u32(offBmi).u32(cbBmi).u32(offBits).u32(cbBits).u32(0).u32(U_SRCCOPY).i32(20).i32(20);
        return p.raw(dib.data());
    };
    Bytes dib = info;
    dib.raw(bits.data());
    Bytes badHeader = info;
    badHeader.data()[14] = 7; // bit count 7
    badHeader.raw(bits.data());
    Bytes badTable;
    dib24(2, 2, {kRed, kGreen, kBlue, kWhite}, badTable, badTable);
    badTable.data()[14] = 8; // 8 bits: a colour table of 256 entries is missing
    return {
        skipped("polygon count past the record", U_EMR_POLYGON, Bytes().zeros(16).u32(1000000).i32(0).i32(0)),
        skipped("polygon count near 2 to the 32", U_EMR_POLYGON16, Bytes().zeros(16).u32(0xFFFFFFFF).i16(0).i16(0)),
        skipped("polypolygon counts sum past the total", U_EMR_POLYPOLYGON,
         Bytes().zeros(16).u32(2).u32(3).u32(2).u32(2).i32(0).i32(0).i32(50).i32(0).i32(50).i32(50)),
        skipped("polypolygon counts overflow", U_EMR_POLYPOLYGON16,
         Bytes().zeros(16).u32(2).u32(4).u32(0xFFFFFFFF).u32(5).i16(0).i16(0)),
        skipped("polypolygon with more polygons than room", U_EMR_POLYPOLYGON, Bytes().zeros(16).u32(0x40000000).u32(0)),
        skipped("polydraw types past the record", U_EMR_POLYDRAW, Bytes().zeros(16).u32(2).i32(0).i32(0).i32(9).i32(9)),
        skipped("text string past the record", U_EMR_EXTTEXTOUTW,
         Bytes().zeros(16).u32(1).f32(1).f32(1).i32(0).i32(0).u32(100).u32(76).u32(0).zeros(16).u32(0)),
        skipped("text offset near 2 to the 32", U_EMR_EXTTEXTOUTW,
         Bytes().zeros(16).u32(1).f32(1).f32(1).i32(0).i32(0).u32(1).u32(0xFFFFFFFE).u32(0).zeros(16).u32(0)),
        skipped("text spacing past the record", U_EMR_EXTTEXTOUTA,
         Bytes().zeros(16).u32(1).f32(1).f32(1).i32(0).i32(0).u32(2).u32(76).u32(0).zeros(16).u32(78).u8('H').u8(
             'H')),
        skipped("DIB header past the record", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 4000, bitsAt, 12, dib)),
        skipped("DIB bits past the record", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bitsAt, 4000, dib)),
        skipped("DIB offset near 2 to the 32", U_EMR_STRETCHDIBITS, dibRecord(0xFFFFFFF0, 40, bitsAt, 12, dib)),
        skipped("DIB bits too short for the picture", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bitsAt, 4, dib)),
        skipped("DIB bits overlapping the header", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bmiAt, 12, dib)),
        skipped("DIB bit count 7", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bitsAt, 12, badHeader)),
        skipped("DIB colour table missing", U_EMR_STRETCHDIBITS, dibRecord(bmiAt, 40, bitsAt, 12, badTable)),
        skipped("region count past the record", U_EMR_FILLRGN,
         Bytes().zeros(16).u32(48).u32(1).u32(32).u32(1).u32(1000).u32(0).zeros(16).i32(0).i32(0).i32(9).i32(9)),
        skipped("region header size lies", U_EMR_EXTSELECTCLIPRGN, Bytes().u32(48).u32(5).u32(0xFFFFFFF0).zeros(44)),
        skipped("escape", 105 /* EMR_DRAWESCAPE */, Bytes().u32(1).u32(4).u32(0xFFFFFFFF)),
        skipped("unknown record", 0x7777, Bytes().zeros(12)),
        skipped("gradient vertex count past the record", 118 /* EMR_GRADIENTFILL */,
         Bytes().zeros(16).u32(0x10000000).u32(1).u32(0).zeros(16)),
        skipped("gradient object count past the record", 118,
         Bytes().zeros(16).u32(1).u32(0x40000000).u32(2).zeros(16).u32(0).u32(0).u32(0)),
        skipped("gradient mode unknown", 118, Bytes().zeros(16).u32(1).u32(1).u32(7).zeros(16).u32(0).u32(0)),
        skipped("fields missing", U_EMR_RECTANGLE, Bytes().i32(40)),
        skipped("huge coordinates", U_EMR_ELLIPSE,
         Bytes().i32(-2147483647 - 1).i32(-2147483647 - 1).i32(2147483647).i32(2147483647)),
        skipped("angle arc with non-finite angles", U_EMR_ANGLEARC,
         Bytes().i32(50).i32(50).u32(0xFFFFFFFF).f32(std::numeric_limits<float>::infinity()).f32(
             std::numeric_limits<float>::quiet_NaN())),
        skipped("huge font", U_EMR_EXTCREATEFONTINDIRECTW, Bytes().u32(9).i32(-2147483647 - 1).zeros(84)),
    };
}
INSTANTIATE_TEST_SUITE_P(SkippedRecords, EmfPlayback, ::testing::ValuesIn(skippedCases()), PhraseName());

TEST(EmfMalformed, FuzzRegressionFilesLoadOrFailCleanly)
{
    testsupport::expectRegressionFilesLoadOrFailCleanly("emf", readEmfPicture, 256);
}

// --- limits ------------------------------------------------------------------

std::vector<Case> limitCases()
{
    // 4096 x 4096 pixels: the painting budget covers about 256 full-picture
    // fills, then a small green box.
    const auto fills = [](int count) {
        return [=](Emf &e) {
            e = Emf(rectl(0, 0, 108373, 108373), {960, 960}, {254, 254});
            e.noPen().brush(kRed);
            for (int i = 0; i < count; ++i)
                e.rect(0, 0, 4096, 4096);
            e.brush(kGreen).rect(0, 0, 10, 10);
        };
    };
    return {
        {"full picture fills within the painting budget", fills(200), {at(5, 5, kGreen)}, QSize(4096, 4096)},
        {"full picture fills past the painting budget stop", fills(300), {at(5, 5, kRed)}, QSize(4096, 4096)},
        // Saves beyond the limit were dropped: all restores lead back to red.
        {"saves beyond the nesting limit are dropped",
         [](Emf &e) {
             e = redBox();
             for (int i = 0; i < 5000; ++i)
                 e.add(U_EMRSAVEDC_set());
             e.brush(kGreen);
             for (int i = 0; i < 6000; ++i)
                 e.add(U_EMRRESTOREDC_set(-1));
             e.rect(40, 40, 50, 50);
         },
         {at(45, 45, kRed)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Limits, EmfPlayback, ::testing::ValuesIn(limitCases()), PhraseName());

} // namespace
