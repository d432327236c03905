#include "extract/perspective_plan.h"
#include "extract/perspective_warp.h"
#include "extract/perspective_warp_avx2.h"

#include "support/pinhole_render.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr WarpFilter kFilters[] = {WarpFilter::Nearest, WarpFilter::Linear, WarpFilter::Cubic, WarpFilter::Area};

Bitmap warped(const Bitmap &source, const Homography &m, WarpFilter filter, int width, int height, int threads = 0)
{
    Bitmap texture(width, height);
    warpPerspective(source, m, filter, texture, threads);
    return texture;
}

// The first pixel where `texture` differs from what `expected` gives, or "".
std::string firstDifference(const Bitmap &texture, const std::function<QRgb(int, int)> &expected)
{
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x)
            if (texture.pixel(x, y) != expected(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(texture.pixel(x, y), 8, 16)
                    .arg(expected(x, y), 8, 16)
                    .toStdString();
    return {};
}

TEST(PerspectiveWarp, RectanglesAtTheirOwnSizeAreExactCopiesWithEveryFilter)
{
    const Bitmap source = testsupport::patternBitmap(64, 48);
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {10, 20, 40, 45}, // wider than high
        {5, 2, 12, 47},   // higher than wide
        {0, 0, 64, 48},   // the whole picture, up to its edges
        {63, 47, 64, 48}, // its last pixel
    };
    for (const Case &c : cases)
        for (const WarpFilter filter : kFilters) {
            SCOPED_TRACE(std::string(warpFilterName(filter)) + " " + std::to_string(c.x1) + "," +
                         std::to_string(c.y1));
            const QuadF corners{{{double(c.x1), double(c.y1)}, {double(c.x2), double(c.y1)},
                                 {double(c.x2), double(c.y2)}, {double(c.x1), double(c.y2)}}};
            PerspectiveOptions options;
            options.filter = filter;
            const PerspectivePlan plan = planPerspective(corners, 64, 48, options, std::nullopt);
            EXPECT_EQ(plan.width, c.x2 - c.x1);
            EXPECT_EQ(plan.height, c.y2 - c.y1);
            EXPECT_EQ(plan.aspect.from, AspectSource::Sides);
            const Bitmap texture = warpPlanned(plan, source);
            EXPECT_EQ(firstDifference(texture, [&](int x, int y) { return source.pixel(c.x1 + x, c.y1 + y); }), "");
        }
}

TEST(PerspectiveWarp, KnownHomographies)
{
    const Bitmap source = testsupport::patternBitmap(40, 30);
    const auto px = [&](int x, int y) { return source.pixel(x, y); };
    // A quarter turn: texture pixel (c, r) is source pixel (r, 29 - c), centre on centre.
    Homography turn;
    turn.a = 0, turn.b = 1, turn.c = 0, turn.d = -1, turn.e = 0, turn.f = 30;
    // Twice the size: each source pixel becomes a 2 x 2 block under nearest.
    Homography up;
    up.a = 0.5, up.e = 0.5;
    for (const WarpFilter filter : kFilters) {
        SCOPED_TRACE(warpFilterName(filter));
        EXPECT_EQ(firstDifference(warped(source, Homography{}, filter, 40, 30), px), "");
        EXPECT_EQ(firstDifference(warped(source, turn, filter, 30, 40), [&](int c, int r) { return px(r, 29 - c); }),
                  "");
        EXPECT_EQ(turn.map(0, 0).y, 30);
    }
    EXPECT_EQ(firstDifference(warped(source, up, WarpFilter::Nearest, 80, 60),
                              [&](int c, int r) { return px(c / 2, r / 2); }),
              "");

    // A half-pixel shift: each sample lies on the edge between two source
    // pixels; nearest takes the right one, linear their mean.
    Homography half;
    half.c = 0.5;
    const Bitmap nearest = warped(source, half, WarpFilter::Nearest, 39, 30);
    const Bitmap linear = warped(source, half, WarpFilter::Linear, 39, 30);
    EXPECT_EQ(firstDifference(nearest, [&](int c, int r) { return px(c + 1, r); }), "");
    EXPECT_EQ(firstDifference(linear,
                              [&](int c, int r) {
                                  const QRgb p = px(c, r), q = px(c + 1, r);
                                  return qRgb((qRed(p) + qRed(q) + 1) / 2, (qGreen(p) + qGreen(q) + 1) / 2,
                                              (qBlue(p) + qBlue(q) + 1) / 2);
                              }),
              "");
}

// A fine checkerboard shrunk to a third: a sample at one pixel centre sees
// black or white alone; the area filter gives its mean, grey.
TEST(PerspectiveWarp, AreaFilterAveragesWhereTheTextureShrinks)
{
    Bitmap checker(60, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    Homography third;
    third.a = 3, third.e = 3;
    const auto spread = [](const Bitmap &b) {
        int lo = 255, hi = 0;
        for (int y = 1; y < b.height() - 1; ++y)
            for (int x = 1; x < b.width() - 1; ++x) {
                lo = std::min(lo, qRed(b.pixel(x, y)));
                hi = std::max(hi, qRed(b.pixel(x, y)));
            }
        return std::pair{lo, hi};
    };
    const auto [areaLo, areaHi] = spread(warped(checker, third, WarpFilter::Area, 20, 20));
    EXPECT_GE(areaLo, 112);
    EXPECT_LE(areaHi, 143);
    for (const WarpFilter f : {WarpFilter::Nearest, WarpFilter::Linear, WarpFilter::Cubic}) {
        const auto [lo, hi] = spread(warped(checker, third, f, 20, 20));
        EXPECT_TRUE(lo < 40 || hi > 215) << warpFilterName(f);
    }
}

TEST(PerspectiveWarp, SamplesOutsideTheSourceAreBlackAndThreadsDoNotChangeTheResult)
{
    const Bitmap source = testsupport::patternBitmap(30, 20);
    Homography shifted;
    shifted.c = -10, shifted.f = -5; // texture (c, r) at source (c - 10, r - 5)
    for (const WarpFilter filter : kFilters) {
        SCOPED_TRACE(warpFilterName(filter));
        const Bitmap one = warped(source, shifted, filter, 50, 40, 1);
        EXPECT_EQ(one.pixel(9, 20), qRgb(0, 0, 0));
        EXPECT_EQ(one.pixel(20, 4), qRgb(0, 0, 0));
        EXPECT_EQ(one.pixel(40, 20), qRgb(0, 0, 0));
        EXPECT_EQ(one.pixel(20, 20), source.pixel(10, 15));
        EXPECT_TRUE(one == warped(source, shifted, filter, 50, 40, 7));
    }
    // A map that is not finite gives black too, and an empty source.
    Homography broken;
    broken.g = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(warped(source, broken, WarpFilter::Cubic, 4, 4).pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(warped(Bitmap(), Homography{}, WarpFilter::Area, 4, 4).pixel(1, 1), qRgb(0, 0, 0));
}

// A texture photographed through a pinhole camera and lifted back out from
// its true corners, at its own size and at a quarter of it.
TEST(PerspectiveWarp, PinholePhotoComesBackAboveAPsnrFloor)
{
    const QImage truth = testsupport::brickAndTextTexture(160, 120);
    testsupport::PinholeCamera camera;
    camera.width = 320;
    camera.height = 240;
    camera.focalPixels = 300;
    camera.yawDegrees = 30;
    camera.pitchDegrees = -20;
    camera.rollDegrees = 5;
    camera.distance = 160;
    const testsupport::PinholePhoto shot = testsupport::photographTexture(truth, camera, 4);
    const Bitmap source{shot.photo};
    const QImage quarterTruth = testsupport::boxDownscale(truth, 4);

    struct Case {
        WarpFilter filter;
        int scale;    // 1: the truth's size, 4: a quarter of it
        double floor; // dB, 1 dB below what was measured
    };
    const Case cases[] = {
        {WarpFilter::Nearest, 1, 21.2}, {WarpFilter::Linear, 1, 21.0}, {WarpFilter::Cubic, 1, 21.3},
        {WarpFilter::Area, 1, 21.2},    {WarpFilter::Linear, 4, 20.0}, {WarpFilter::Area, 4, 38.8},
    };
    for (const Case &c : cases) {
        PerspectiveOptions options;
        options.filter = c.filter;
        options.size = SizeRequest{160.0 / c.scale, 120.0 / c.scale, SizeUnit::Pixels};
        const PerspectivePlan plan = planPerspective(shot.corners, camera.width, camera.height, options, std::nullopt);
        const QImage texture = warpPlanned(plan, source).image();
        const double db = testsupport::psnr(texture, c.scale == 1 ? truth : quarterTruth, 2);
        EXPECT_GE(db, c.floor) << warpFilterName(c.filter) << " at 1/" << c.scale;
    }
}

} // namespace

namespace {

// The vector kernels give what the portable ones give, to within the
// rounding of a product: a pinhole photo lifted out with each filter, at
// its own size and shrunk, and a map partly outside the source; and a
// picture whose neighbours all differ, lifted near its own scale (where
// the linear kernel picks taps out of row loads) up to its right and
// bottom edges, turned a little and mirrored.
TEST(PerspectiveWarp, VectorKernelsAgreeWithThePortableOnes)
{
    testsupport::PinholeCamera camera;
    camera.width = 300;
    camera.height = 200;
    camera.focalPixels = 280;
    camera.yawDegrees = 25;
    camera.pitchDegrees = 15;
    camera.distance = 90;
    const testsupport::PinholePhoto shot =
        testsupport::photographTexture(testsupport::brickAndTextTexture(96, 72), camera, 2);
    const Bitmap photo{shot.photo};
    const Bitmap pattern = testsupport::patternBitmap(120, 90);
    struct Case {
        const Bitmap &source;
        QuadF corners;
    };
    const Case cases[] = {
        {photo, shot.corners},
        {photo, QuadF{{{-40.5, -20.25}, {250, 10}, {320.75, 230}, {10, 180}}}},
        {pattern, QuadF{{{3.25, 1.5}, {120, 4}, {118.5, 90}, {0.75, 86}}}},
        {pattern, QuadF{{{10, 0}, {119.5, 12.25}, {108, 90}, {0, 80.5}}}},
        {pattern, QuadF{{{120, 0}, {0, 0}, {0, 90}, {120, 90}}}},
    };
    for (const Case &c : cases)
        for (const WarpFilter filter : {WarpFilter::Linear, WarpFilter::Area})
            for (const int width : {96, 24, 13, 130}) {
                SCOPED_TRACE(std::string(warpFilterName(filter)) + " " + std::to_string(width) + " at " +
                             std::to_string(c.corners[0].X));
                const Bitmap &source = c.source;
                const QuadF &corners = c.corners;
                const Homography m = rectangleToQuad(width, width * 3 / 4, corners);
                const Bitmap vector = warped(source, m, filter, width, width * 3 / 4);
                warp::setWarpVectorKernelsEnabled(false);
                const Bitmap portable = warped(source, m, filter, width, width * 3 / 4);
                warp::setWarpVectorKernelsEnabled(true);
                int worst = 0;
                for (int y = 0; y < vector.height(); ++y)
                    for (int x = 0; x < vector.width(); ++x) {
                        const QRgb p = vector.pixel(x, y), q = portable.pixel(x, y);
                        worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q))});
                    }
                EXPECT_LE(worst, 1);
            }
}

} // namespace
