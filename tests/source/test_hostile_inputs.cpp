// Small files that ask for much work end within their budgets, with their
// message or with the part of their picture drawn before a budget stopped
// them; the metafile cost model's charges, counted.
#include "source/metafile/emf_reader.h"
#include "source/metafile/metafile_cost.h"
#include "source/metafile/metafile_picture.h"
#include "source/picture_format.h"

#include "core/failure.h"
#include "support/hostile_files.h"
#include "support/test_support.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::bytesOf;

PictureReader readerFor(const char *extension)
{
    const PictureFormat *format = pictureFormatFor(QString::fromLatin1(extension), PictureFormats::Extract);
    return format ? format->read : nullptr;
}

constexpr QRgb kBackground = 0xff123456;

TEST(HostileInputs, EachEndsWithItsMessageOrAPictureWithinItsBudget)
{
    for (const hostile::HostileCase &c : hostile::hostileCases(false)) {
        SCOPED_TRACE(c.name.toStdString());
        const PictureReader reader = readerFor(c.extension);
        ASSERT_TRUE(reader);
        std::unique_ptr<Picture> picture;
        Bitmap target;
        const QString failure = testsupport::failureOf([&] {
            const QByteArray bytes = c.bytes();
            picture = reader(bytesOf(bytes));
            target = Bitmap(picture->width(), picture->height());
            target.fill(kBackground);
            picture->drawOnto(target);
        });
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(failure, c.failure);
            continue;
        }
        ASSERT_EQ(failure, "(no failure)");
        ASSERT_FALSE(target.isEmpty());
        if (const auto *metafile = dynamic_cast<const MetafilePicture *>(picture.get())) {
            EXPECT_TRUE(metafile->lastPlaybackStopped()) << "each of these meets the end of the budget";
            EXPECT_LE(metafile->lastPlaybackWork(), kMaxPlaybackWork);
        }
    }
}

// A figure whose rows hold thousands of edges costs more than the whole
// budget: it is refused before Qt rasterises it, which ends the playback and
// leaves what was drawn before.
TEST(HostileInputs, AFigureBeyondTheBudgetIsRefusedAndEndsThePlayback)
{
    const QByteArray emf = hostile::emfZigZagPolygon(10000, 1000);
    const auto picture = readEmfPicture(bytesOf(emf));
    Bitmap target(picture->width(), picture->height());
    target.fill(kBackground);
    picture->drawOnto(target);
    const auto &played = static_cast<const MetafilePicture &>(*picture);
    EXPECT_TRUE(played.lastPlaybackStopped());
    EXPECT_LT(played.lastPlaybackWork(), 1000) << "the refused polygon cost nothing";
    EXPECT_EQ(target.pixel(500, 500), kBackground) << "the polygon was not drawn";

    const QByteArray few = hostile::emfZigZagPolygon(10, 1000);
    const auto small = readEmfPicture(bytesOf(few));
    Bitmap drawn(small->width(), small->height());
    drawn.fill(kBackground);
    small->drawOnto(drawn);
    EXPECT_FALSE(static_cast<const MetafilePicture &>(*small).lastPlaybackStopped());
    EXPECT_LT(static_cast<const MetafilePicture &>(*small).lastPlaybackWork(), kMaxPlaybackWork / 100);
    int painted = 0;
    for (int y = 0; y < drawn.height(); y += 10)
        for (int x = 0; x < drawn.width(); x += 10)
            painted += drawn.pixel(x, y) == 0xffff0000u;
    EXPECT_GT(painted, 1000) << "ten edges are drawn";
}

// What the budget must not stop: a page of ordinary text, 200 lines of 100
// glyphs, is drawn whole with most of the budget left.
TEST(HostileInputs, OrdinaryTextStaysWellWithinTheBudget)
{
    const QByteArray emf = hostile::emfTextPage(200, 100, 12, 1000);
    const auto picture = readEmfPicture(bytesOf(emf));
    Bitmap target(picture->width(), picture->height());
    target.fill(kBackground);
    picture->drawOnto(target);
    EXPECT_FALSE(static_cast<const MetafilePicture &>(*picture).lastPlaybackStopped());
    const std::int64_t work = static_cast<const MetafilePicture &>(*picture).lastPlaybackWork();
    EXPECT_GT(work, 200 * 100 * metafile_cost::glyphWork(1)) << "every glyph was charged";
    EXPECT_LT(work, kMaxPlaybackWork / 4);
}

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

TEST(MetafileCost, ChargesFollowTheGeometry)
{
    using namespace metafile_cost;
    const QRectF visible(0, 0, 100, 100);
    const double twoEdges = 2 * std::sqrt(2.0) * kEdgeRowWork; // a row crossed by two edges
    const struct {
        const char *name;
        std::int64_t work;
        std::int64_t expected;
    } cases[] = {
        // Area (11 x 11 pixels of bounds), 5 path elements, 10 rows of 2 edges.
        {"square", fillWork(polygonPath({{10, 10}, {20, 10}, {20, 20}, {10, 20}}), visible),
         std::int64_t(121 + 5 + 10 * twoEdges)},
        // Only the visible rows count; bounds are clipped to the visible area.
        {"square half above", fillWork(polygonPath({{10, -10}, {20, -10}, {20, 10}, {10, 10}}), visible),
         std::int64_t(11 * 11 + 5 + 10 * twoEdges)},
        {"square out of sight", fillWork(polygonPath({{10, -30}, {20, -30}, {20, -20}, {10, -20}}), visible), 1 + 5},
        // Its top edge is flat in floats (50.000001 rounds to 50): it crosses
        // no row, and the square costs what the square above does.
        {"square with a top edge flat in floats",
         fillWork(polygonPath({{10, 50}, {20, 50.000001}, {20, 60}, {10, 60}}), visible),
         std::int64_t(121 + 5 + 10 * twoEdges)},
        // A 1-pixel line there and back: each way its length plus one, and
        // its three elements.
        {"cosmetic line", strokeWork(polygonPath({{0, 0}, {100, 0}}), 0, false, visible),
         (101 + 101) * kLinePixelWork + 3 * kSegmentWork},
        // Qt keeps glyphs up to 64 pixels rendered; larger ones cost far more.
        {"glyph of 64 pixels", glyphWork(64), kGlyphWork + 64 * kCachedGlyphPixelWork},
        {"glyph of 65 pixels", glyphWork(65), kGlyphWork + 65 * kUncachedGlyphPixelWork},
        {"outline glyph of 1000 pixels", outlineGlyphWork(1000), kOutlineGlyphWork + 500000},
        {"region of 4096 rectangles less one", regionWork(4096, 1), 4097 * kRegionRectWork + 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.work, c.expected) << c.name;

    // Rows of many edges cost more per edge: 1000 edges over 100 rows cost
    // 1000 sqrt(1000) per row, far above ten times 100 edges.
    QPainterPath many;
    for (int i = 0; i < 1000; ++i)
        (i == 0 ? many.moveTo(i * 0.1, 0) : many.lineTo(i * 0.1, i % 2 ? 100 : 0));
    EXPECT_GT(fillWork(many, visible), 100 * 1000 * std::sqrt(1000.0) * kEdgeRowWork * 0.99);
    // A dashed wide line costs twice the solid one; a wide one more than a cosmetic one.
    const QPainterPath zig = polygonPath({{0, 0}, {50, 100}, {100, 0}});
    EXPECT_NEAR(double(strokeWork(zig, 3, true, visible)), 2.0 * double(strokeWork(zig, 3, false, visible)), 2);
    EXPECT_GT(strokeWork(zig, 3, false, visible), strokeWork(zig, 0, false, visible));
    // Antialiased, every pixel of the edges' length counts, seen or not.
    const QPainterPath far = polygonPath({{0, 0}, {1000000, 0}, {1000000, 10}, {0, 10}});
    EXPECT_EQ(antialiasedFillWork(far, visible) - fillWork(far, visible), 2 * (1000000 + 10) * kAntialiasedEdgePixelWork);
    // Pens wider than the picture paint it once: a wider one costs no more.
    EXPECT_EQ(strokeWork(zig, 30000, false, visible), strokeWork(zig, 3000, false, visible));
    // No sum passes the budget by more than one unit.
    EXPECT_EQ(cappedSum(kMaxPlaybackWork, kMaxPlaybackWork), kMaxPlaybackWork + 1);
    EXPECT_EQ(glyphWork(1 << 30), kMaxPlaybackWork + 1);
}

// A fill or block transfer is charged per pixel it covers at the weight of
// the way it is drawn: one record of each kind over a square of 192 pixels
// (one logical unit a pixel exactly), against the same file without it.
TEST(MetafileCost, PaintsAreChargedByTheWayTheyAreDrawn)
{
    using hostile::EmfPaint;
    using namespace metafile_cost;
    constexpr int kSide = 192;
    const auto workOf = [](EmfPaint paint, int records) {
        const QByteArray emf = hostile::emfPaintStorm(paint, records, kSide);
        const auto picture = readEmfPicture(bytesOf(emf));
        Bitmap target(picture->width(), picture->height());
        picture->drawOnto(target);
        return static_cast<const MetafilePicture &>(*picture).lastPlaybackWork();
    };
    const struct {
        const char *name;
        EmfPaint paint;
        std::int64_t pixelWork;
        int passes = 1; // fills of the area, each crossing the rows' edges
    } cases[] = {
        {"solid fill", EmfPaint::SolidFill, 1},
        {"pattern fill", EmfPaint::PatternFill, kPatternFillPixelWork},
        {"hatched fill on an opaque background", EmfPaint::HatchFill, 1 + kHatchFillPixelWork, 2},
        {"XOR fill", EmfPaint::XorFill, kRasterOpFillPixelWork},
        {"pixel for pixel", EmfPaint::CopiedDiBits, kCopyBlitPixelWork},
        {"stretched", EmfPaint::StretchDiBits, kStretchBlitPixelWork},
        {"stretched SRCINVERT", EmfPaint::XorBlit, kStretchBlitPixelWork},
        {"AlphaBlend", EmfPaint::AlphaBlend, kBlendBlitPixelWork},
        {"TransparentBlt", EmfPaint::TransparentBlit, kBlendBlitPixelWork},
        {"turned", EmfPaint::TurnedStretchDiBits, kTurnedBlitPixelWork},
        {"turned AlphaBlend", EmfPaint::TurnedAlphaBlend, kTurnedBlitPixelWork},
        {"turned SRCINVERT", EmfPaint::TurnedXorBlit, kTurnedBlitPixelWork},
    };
    // A rectangle's pixels include its right and bottom edges; every row is
    // crossed by two edges, and the elements and the clip add a few units.
    constexpr double kPixels = double(kSide) * kSide;
    const double edgeRows = 2 * (kSide + 1) * std::sqrt(2.0) * kEdgeRowWork;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t work = workOf(c.paint, 1) - workOf(c.paint, 0);
        EXPECT_GE(double(work), kPixels * double(c.pixelWork));
        EXPECT_LE(double(work), (kPixels + 2 * kSide + 1) * double(c.pixelWork) + c.passes * edgeRows + 1000);
    }
}

// Before a figure of points is built, its charge is bounded from below by
// its points alone: never above the charge of the built path, and for the
// hostile figures already beyond the whole budget (so they are refused
// without building them), close to their charge where edges spread evenly.
TEST(MetafileCost, AFigureFloorIsAtMostItsChargeAndRefusesHostileFiguresUnbuilt)
{
    using namespace metafile_cost;
    const QRectF visible(0, 0, 1000, 1000);
    std::vector<QPointF> zigZag;
    for (int i = 0; i < 10000; ++i)
        zigZag.emplace_back(i * 0.1, i % 2 ? 1000 : 0);
    const struct {
        const char *name;
        std::vector<QPointF> points;
        bool closed;
    } figures[] = {
        {"square", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true},
        {"square half above", {{10, -10}, {20, -10}, {20, 10}, {10, 10}}, true},
        {"out of sight", {{10, -30}, {20, -30}, {20, -20}}, true},
        {"line", {{0, 0}, {100, 0}, {100, 50.5}}, false},
        {"zig-zag", zigZag, false},
    };
    for (const auto &f : figures) {
        SCOPED_TRACE(f.name);
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(f.points.begin(), f.points.end())));
        if (f.closed)
            path.closeSubpath();
        for (const double width : {0.0, 3.0, 30000.0}) {
            FigureWorkFloor floor(visible, width);
            for (const QPointF &p : f.points)
                floor.add(p);
            EXPECT_LE(floor.fill(), fillWork(path, visible));
            for (const bool dashed : {false, true})
                EXPECT_LE(floor.stroke(dashed), strokeWork(path, width, dashed, visible)) << width << dashed;
        }
    }
    FigureWorkFloor filled(visible, 0), stroked(visible, 3);
    for (const QPointF &p : zigZag)
        filled.add(p), stroked.add(p);
    EXPECT_GT(filled.fill(), kMaxPlaybackWork);
    EXPECT_GT(stroked.stroke(false), kMaxPlaybackWork);
    QPainterPath zig;
    zig.addPolygon(QPolygonF(QList<QPointF>(zigZag.begin(), zigZag.end())));
    EXPECT_GT(double(filled.fill()), 0.9 * double(fillWork(zig, visible)));

    // Runs are subpaths: no edge joins the end of one to the start of the next.
    FigureWorkFloor runs(visible, 0);
    runs.add({0, 0}), runs.add({10, 0});
    runs.startRun();
    runs.add({0, 500}), runs.add({10, 500});
    EXPECT_EQ(runs.fill(), 1 + 4) << "two flat edges: one pixel and four elements";
}

} // namespace
