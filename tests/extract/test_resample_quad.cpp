#include "extract/resample_quad.h"

#include "core/failure.h"
#include "core/float_ops.h"
#include "extract/column_sweep.h"
#include "extract/quad_sweep.h"
#include "extract/sweep_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr QRgb kWhite = 0xffffffffu;
constexpr QRgb kBlack = 0xff000000u;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

Quad quad(CornerPoint a, CornerPoint b, CornerPoint c, CornerPoint d)
{
    return Quad{a, b, c, d};
}

// Every pixel a colour of its own (for sources below 4096 x 2048), never
// black and never white, so that black shows a read outside the source and
// white a pixel the sweep did not write.
Bitmap distinctSource(int width, int height)
{
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.setPixel(x, y, qRgb(x & 0xff, y & 0xff, 0x80 | ((x >> 8) & 0xf) | ((y >> 8) & 0x7) << 4));
    return b;
}

struct Outcome {
    std::optional<ResampleCounts> counts;
    std::string failure;
};

template <typename F>
Outcome run(F &&f)
{
    Outcome o;
    try {
        o.counts = f();
    } catch (const Failure &e) {
        o.failure = e.what();
    }
    return o;
}

// The sweep in its plain sequential form, one pixel at a time through the
// bitmaps' own pixel access, every sum and quotient in double rounded once,
// with the refusals that keep it finite placed where the sequential sweep
// meets them.
ResampleCounts referenceResample(const Quad &q, const Bitmap &source, Bitmap &result)
{
    const std::int64_t x1 = q[0].X, y1 = q[0].Y, x2 = q[1].X, y2 = q[1].Y;
    const std::int64_t x3 = q[2].X, y3 = q[2].Y, x4 = q[3].X, y4 = q[3].Y;
    const std::int64_t texWidth = x2 - x1, texHeight = y4 - y1;
    checkPictureSize(texWidth, texHeight, "Texture");
    result = Bitmap();
    result.setWidth(int(texWidth));
    result.setHeight(int(texHeight));

    const float topDX = float(x2 - x1), topDY = float(y2 - y1);
    const float bottomDX = float(x3 - x4), bottomDY = float(y3 - y4);
    const auto guarded = [](float n, float d) { return d == 0 ? 0.0f : fp::toFloat(double(n) / double(d)); };
    const float topXStep = guarded(topDX, bottomDX), topYStep = guarded(topDY, topDX);
    const float bottomXStep = guarded(bottomDX, topDX), bottomYStep = guarded(bottomDY, bottomDX);
    const auto add = [](float v, float step) { return fp::toFloat(double(v) + double(step)); };

    const std::int64_t sampleLimit = std::min<std::int64_t>(sweep::kMaxColumnSamples, 4 * std::abs(texHeight) + 2);
    const std::int64_t maxColumns = std::min(sweep::kMaxColumns, std::max<std::int64_t>(1, sweep::kMaxSamples / sampleLimit));

    float topX = float(x1), topY = float(y1), bottomX = float(x4), bottomY = float(y4);
    std::int64_t column = 0, row = 0;
    for (;;) {
        const float rowStepX = fp::toFloat(fp::divide(double(bottomX) - double(topX), double(bottomY) - double(topY)));
        const float rowStepY = fp::toFloat(fp::divide(double(bottomY) - double(topY), double(texHeight)));
        float sampleX = topX, sampleY = topY;
        row = 0;
        for (;;) {
            const int px = fp::roundToInt32(sampleX), py = fp::roundToInt32(sampleY);
            result.setPixel(int(column), int(row), source.pixel(px, py));
            ++row;
            const float previousY = sampleY;
            sampleX = add(sampleX, rowStepX);
            sampleY = add(sampleY, rowStepY);
            if (!(sampleY <= bottomY))
                break;
            if (!(sampleY > previousY))
                throw Failure(sweep::columnNoEndMessage(column));
            if (row == sampleLimit)
                throw Failure(sweep::tooManySamplesMessage(column, sampleLimit));
        }
        const float previousX = topX;
        topX = add(topX, topXStep);
        bottomX = add(bottomX, bottomXStep);
        topY = add(topY, topYStep);
        bottomY = add(bottomY, bottomYStep);
        ++column;
        if (!(double(x2) > double(topX)))
            break;
        if (!(topX > previousX))
            throw Failure(sweep::noEndMessage());
        if (column == maxColumns)
            throw Failure(sweep::tooManyColumnsMessage(maxColumns));
    }
    return ResampleCounts{std::int32_t(column), std::int32_t(row)};
}

// Samples per column, seen through a target taller and wider than the
// texture, so that no sample is dropped (the source must hold no white).
std::vector<int> samplesPerColumn(const Quad &q, const Bitmap &source, int width, int height, Bitmap *target = nullptr)
{
    Bitmap local(width, height);
    Bitmap &t = target ? *target : local;
    t = Bitmap(width, height);
    sweep::sweepQuad(sweep::makeSetup(q), source, t, 1);
    std::vector<int> counts(width, 0);
    for (int c = 0; c < width; ++c)
        while (counts[c] < height && t.pixel(c, counts[c]) != kWhite)
            ++counts[c];
    return counts;
}

bool columnWhite(const Bitmap &b, int c)
{
    for (int r = 0; r < b.height(); ++r)
        if (b.pixel(c, r) != kWhite)
            return false;
    return true;
}

struct EdgeCase {
    const char *name;
    Quad corners;
    int sourceWidth, sourceHeight;
    int width, height;   // the result bitmap's size
    int columns, rows;   // columns swept and samples of the last column
    const char *failure; // nullptr when the run completes
    std::function<void(const Bitmap &source, const Bitmap &result)> check;
};

TEST(ResampleQuad, EdgeCaseShapes)
{
    const EdgeCase cases[] = {
        {"rectangle copies the source", quad({10, 20}, {110, 20}, {110, 70}, {10, 70}), 200, 100, 100, 50, 100, 51,
         nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             for (int y = 0; y < 50; ++y)
                 for (int x = 0; x < 100; ++x)
                     ASSERT_EQ(r.pixel(x, y), s.pixel(10 + x, 20 + y)) << x << "," << y;
         }},
        {"4 x 2 parallelogram rounds halves to even", quad({10, 20}, {14, 20}, {15, 22}, {11, 22}), 40, 40, 4, 2, 4, 3,
         nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             const int xs[] = {10, 12, 12, 14};
             for (int c = 0; c < 4; ++c) {
                 EXPECT_EQ(r.pixel(c, 0), s.pixel(10 + c, 20)) << c;
                 EXPECT_EQ(r.pixel(c, 1), s.pixel(xs[c], 21)) << c;
             }
         }},
        {"parallelogram writes every pixel", quad({10, 20}, {110, 40}, {130, 90}, {30, 70}), 200, 120, 100, 50, 100,
         51, nullptr,
         [](const Bitmap &, const Bitmap &r) {
             for (int c = 0; c < 100; ++c)
                 for (int y = 0; y < 50; ++y)
                     ASSERT_NE(r.pixel(c, y), kWhite) << c << "," << y;
         }},
        {"four-point shape narrower than its texture", quad({0, 0}, {100, 0}, {80, 50}, {10, 50}), 120, 60, 100, 50, 70,
         51, nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             for (int c = 0; c < 70; ++c)
                 EXPECT_EQ(r.pixel(c, 0), s.pixel(int(std::lround(c * 10.0 / 7.0)), 0)) << c;
             for (int c = 70; c < 100; ++c)
                 EXPECT_TRUE(columnWhite(r, c)) << "column " << c << " is not swept";
         }},
        {"four-point shape wider than its texture", quad({10, 0}, {90, 0}, {100, 50}, {0, 50}), 200, 60, 80, 50, 100,
         51, nullptr,
         [](const Bitmap &, const Bitmap &r) {
             for (int c = 0; c < 80; ++c)
                 ASSERT_FALSE(columnWhite(r, c)) << c;
         }},
        {"zero-height rectangle", quad({10, 20}, {110, 20}, {110, 20}, {10, 20}), 200, 100, 100, 0, 0, 0,
         "Invalid floating point operation", nullptr},
        {"flat parallelogram", quad({10, 20}, {110, 20}, {120, 20}, {20, 20}), 200, 100, 100, 0, 0, 0,
         "Floating point division by zero", nullptr},
        {"zero-width texture", quad({10, 20}, {10, 20}, {10, 70}, {10, 70}), 200, 100, 0, 50, 1, 51, nullptr,
         [](const Bitmap &, const Bitmap &r) { EXPECT_TRUE(r.isEmpty()); }},
        // Rounding, halves to even: -0.5 gives 0 (not -1, outside the source).
        {"half below zero rounds to 0", quad({0, 0}, {4, 0}, {2, 4}, {-2, 4}), 8, 8, 4, 4, 4, 5, nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             // Sample x of row r, column c: c - r / 2.
             const int xs[4][4] = {{0, 1, 2, 3}, {0, 0, 2, 2}, {-1, 0, 1, 2}, {-2, 0, 0, 2}};
             for (int y = 0; y < 4; ++y)
                 for (int c = 0; c < 4; ++c)
                     EXPECT_EQ(r.pixel(c, y), s.pixel(xs[y][c], y)) << c << "," << y;
         }},
        // Past the crossing of its edges each column takes one sample, at
        // its top point, whose Y steps by -0.5: 11.5 gives 12, 10.5 gives 10.
        {"one-sample columns round halves to even", quad({0, 12}, {4, 10}, {4, 2}, {0, 14}), 8, 16, 4, 2, 4, 1,
         nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             EXPECT_EQ(r.pixel(0, 0), s.pixel(0, 12));
             EXPECT_EQ(r.pixel(0, 1), s.pixel(0, 13));
             EXPECT_EQ(r.pixel(1, 0), s.pixel(1, 12));
             EXPECT_EQ(r.pixel(2, 0), s.pixel(2, 11));
             EXPECT_EQ(r.pixel(3, 0), s.pixel(3, 10));
             for (int c = 1; c < 4; ++c)
                 EXPECT_EQ(r.pixel(c, 1), kWhite) << c;
         }},
        // The column steps pair up: TopXStep = TopDX / BottomDX = 0.5,
        // BottomXStep = BottomDX / TopDX = 2, TopYStep = TopDY / TopDX = 0.25,
        // BottomYStep = BottomDY / BottomDX = 0.25. Every column is then 16
        // high, and sample (c, r) lies at (0.5 c + r * 1.5 c / 16, 0.25 c + r),
        // all exact in floats.
        {"column steps of the top and bottom widths", quad({0, 0}, {8, 2}, {16, 20}, {0, 16}), 16, 24, 8, 16, 16, 17,
         nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             for (int c = 0; c < 8; ++c)
                 for (int y = 0; y < 16; ++y)
                     ASSERT_EQ(r.pixel(c, y), s.pixel(int(std::nearbyint(0.5 * c + 3.0 * c * y / 32)),
                                                      int(std::nearbyint(0.25 * c + y))))
                         << c << "," << y;
         }},
        // Column c is 16 + 2c high: RowStepY = (16 + 2c) / TexHeight and
        // RowStepX = 4 / (16 + 2c), its X extent per unit of its own height.
        {"row steps of the column's own height", quad({0, 0}, {8, 0}, {12, 32}, {4, 16}), 16, 40, 8, 16, 8, 17,
         nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             EXPECT_EQ(r.pixel(0, 15), s.pixel(4, 15));  // (3.75, 15)
             EXPECT_EQ(r.pixel(2, 15), s.pixel(5, 19));  // (5, 18.75)
             EXPECT_EQ(r.pixel(5, 15), s.pixel(7, 24));  // (7.31, 24.375)
             EXPECT_EQ(r.pixel(6, 10), s.pixel(7, 18));  // (7.43, 17.5)
             EXPECT_EQ(r.pixel(7, 15), s.pixel(9, 28));  // (9, 28.125)
         }},
        {"corners partly outside the source", quad({-5, -5}, {15, -5}, {15, 15}, {-5, 15}), 10, 10, 20, 20, 20, 21,
         nullptr,
         [](const Bitmap &s, const Bitmap &r) {
             for (int y = 0; y < 20; ++y)
                 for (int x = 0; x < 20; ++x) {
                     const bool inside = x >= 5 && y >= 5 && x < 15 && y < 15;
                     ASSERT_EQ(r.pixel(x, y), inside ? s.pixel(x - 5, y - 5) : kBlack) << x << "," << y;
                 }
         }},
    };
    // Each kernel rounds on its own: every case runs through both.
    for (const bool vector : {true, false}) {
        sweep::setVectorKernelEnabled(vector);
        for (const EdgeCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (vector ? " (vector)" : " (portable)"));
            const Bitmap source = distinctSource(c.sourceWidth, c.sourceHeight);
            Bitmap result;
            const Outcome o = run([&] { return ResampleQuad(c.corners, source, result); });
            EXPECT_EQ(result.width(), c.width);
            EXPECT_EQ(result.height(), c.height);
            if (c.failure) {
                EXPECT_EQ(o.failure, c.failure);
                EXPECT_TRUE(result.isEmpty()) << "fails before any pixel is written";
                continue;
            }
            ASSERT_TRUE(o.counts) << o.failure;
            EXPECT_EQ(o.counts->columns, c.columns);
            EXPECT_EQ(o.counts->rows, c.rows);
            if (c.check)
                c.check(source, result);
        }
    }
    sweep::setVectorKernelEnabled(true);
}

TEST(ResampleQuad, SamplesPerColumnFollowTheFloatRounding)
{
    const Bitmap source = distinctSource(300, 200);

    const std::vector<int> rectangle = samplesPerColumn(quad({10, 20}, {110, 20}, {110, 70}, {10, 70}), source, 110, 60);
    EXPECT_EQ(std::count(rectangle.begin(), rectangle.begin() + 100, 51), 100);
    EXPECT_EQ(std::count(rectangle.begin() + 100, rectangle.end(), 0), 10);

    const std::vector<int> slanted = samplesPerColumn(quad({10, 20}, {110, 40}, {130, 90}, {30, 70}), source, 110, 60);
    EXPECT_EQ(std::count(slanted.begin(), slanted.begin() + 100, 51), 58);
    EXPECT_EQ(std::count(slanted.begin(), slanted.begin() + 100, 50), 42);
    EXPECT_EQ(slanted[99], 51);

    // Column 99 of this shape lies right of its 80-wide texture; its bottom
    // sample is right of corner 3.
    Bitmap wide;
    const std::vector<int> fan = samplesPerColumn(quad({10, 0}, {90, 0}, {100, 50}, {0, 50}), source, 110, 60, &wide);
    EXPECT_EQ(std::count(fan.begin(), fan.begin() + 100, 0), 0);
    EXPECT_EQ(std::count(fan.begin() + 100, fan.end(), 0), 10);
    EXPECT_EQ(wide.pixel(99, fan[99] - 1), source.pixel(124, fan[99] - 1));
}

TEST(ResampleQuad, EachRunStartsFromAWhiteBitmap)
{
    const Bitmap source = distinctSource(200, 100);
    Bitmap result;
    ResampleQuad(quad({0, 0}, {100, 0}, {100, 50}, {0, 50}), source, result);
    ASSERT_FALSE(columnWhite(result, 80));
    const Bitmap shown = result; // the view's copy
    const Bitmap first(result.image().copy());

    // Columns 70 to 99 of this shape are never swept: they must not keep the
    // rectangle's pixels, whether the bitmap is shared or not.
    for (int run = 0; run < 2; ++run) {
        const ResampleCounts counts = ResampleQuad(quad({0, 0}, {100, 0}, {80, 50}, {10, 50}), source, result);
        EXPECT_EQ(counts.columns, 70);
        for (int c = 70; c < 100; ++c)
            EXPECT_TRUE(columnWhite(result, c)) << c;
        result.fill(qRgb(9, 9, 9));
    }
    EXPECT_TRUE(shown == first) << "an earlier copy stays independent";

    // A run that fails in its first column leaves a white bitmap of the new size.
    const Outcome failed = run([&] { return ResampleQuad(quad({0, 0}, {40, 0}, {20, 0}, {0, 0}), source, result); });
    EXPECT_EQ(failed.failure, "Invalid floating point operation");
    EXPECT_EQ(result.width(), 40);
    EXPECT_TRUE(result.isEmpty());
}

TEST(ResampleQuad, SourceMayBeTheResultItself)
{
    Bitmap b = distinctSource(60, 40);
    const Bitmap original = b;
    const Quad q = quad({5, 5}, {35, 5}, {35, 25}, {5, 25});
    ResampleQuad(q, b, b);
    Bitmap expected;
    ResampleQuad(q, original, expected);
    EXPECT_TRUE(b == expected);
}

struct Refusal {
    const char *name;
    Quad corners;
    std::string message;
    int writtenColumns; // columns swept in full before the refusal
};

TEST(ResampleQuad, SweepsThatWouldNeverEndAreRefused)
{
    const Refusal refusals[] = {
        // Unchecked, these columns would be swept for ever.
        {"bottom edge runs backwards", quad({0, 0}, {100, 0}, {10, 50}, {20, 50}),
         "The marked shape cannot be extracted: its columns never reach corner 2", 1},
        {"bottom edge of one point", quad({0, 0}, {100, 0}, {50, 50}, {50, 50}),
         "The marked shape cannot be extracted: its columns never reach corner 2", 1},
        // A float holds no odd integer above 2^24: TopX + 1 stays put.
        {"rectangle beyond x 2^24", quad({16777216, 0}, {16777226, 0}, {16777226, 5}, {16777216, 5}),
         "The marked shape cannot be extracted: its columns never reach corner 2", 1},
        // 2^25 + 0.8 rounds back to 2^25: SampleY never moves.
        {"rows too fine for their height", quad({0, 33554432}, {10, 33554432}, {10, 33554437}, {0, 33554437}),
         "The marked shape cannot be extracted: column 1 never reaches its bottom edge", 0},
        // From column 2 on TopY lies below BottomY and TexHeight is 1, so
        // RowStepY is negative and the rows would run upwards for ever.
        {"rows running upwards", quad({0, 0}, {10, 15}, {10, 1}, {0, 1}),
         "The marked shape cannot be extracted: column 2 never reaches its bottom edge", 1},
        // 1 x 2^23 texture: a column may take 4 * 2^23 + 2 samples, so the
        // sweep stops at 2^32 / that many columns.
        {"more columns than the sample budget", quad({0, 0}, {1, 16777216}, {1000, 8388608}, {0, 8388608}),
         "The marked shape cannot be extracted: it needs more than 127 columns", 1},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        const Bitmap source = distinctSource(64, 64);
        Bitmap result;
        const Outcome o = run([&] { return ResampleQuad(r.corners, source, result, 0); });
        EXPECT_EQ(o.failure, r.message);
        for (int c = 0; c < r.writtenColumns; ++c)
            EXPECT_NE(result.pixel(c, 0), kWhite) << "column " << c << " was swept before the refusal";
        for (int c = r.writtenColumns + 1; c < result.width(); ++c)
            ASSERT_TRUE(columnWhite(result, c)) << "column " << c << " comes after the refusal";
    }
}

TEST(ResampleQuad, RowsRunningUpwardsKeepWhatWasWrittenBefore)
{
    const Bitmap source = distinctSource(20, 20);
    Bitmap result;
    const Outcome o = run([&] { return ResampleQuad(quad({0, 0}, {10, 15}, {10, 1}, {0, 1}), source, result); });
    ASSERT_FALSE(o.failure.empty());
    ASSERT_EQ(result.width(), 10);
    ASSERT_EQ(result.height(), 1);
    EXPECT_EQ(result.pixel(0, 0), source.pixel(0, 0));
    // Column 1's first sample, at (1, 1.5), rounds to (1, 2) and is taken
    // before the rows turn back.
    EXPECT_EQ(result.pixel(1, 0), source.pixel(1, 2));
    for (int c = 2; c < 10; ++c)
        EXPECT_EQ(result.pixel(c, 0), kWhite) << c;
}

TEST(ResampleQuad, ExtremeCornersEndWithATextureOrAClearError)
{
    const struct {
        Quad corners;
        const char *failure; // nullptr: completes
    } cases[] = {
        {quad({kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}),
         "Texture of 4294967295 x 4294967295 pixels is too large (at most 268435456 pixels)"},
        {quad({kMin, 0}, {kMax, 0}, {kMax, 0}, {kMin, 0}), "Texture of 4294967295 x 0 pixels is out of range"},
        {quad({0, kMax}, {0, kMax}, {0, kMin}, {0, kMin}), "Texture of 0 x -4294967295 pixels is out of range"},
        {quad({kMax, kMax}, {kMax, kMax}, {kMax, kMax}, {kMax, kMax}), "Invalid floating point operation"},
        {quad({kMin, kMin}, {kMin, kMin}, {kMin, kMin}, {kMin, kMin}), "Invalid floating point operation"},
        {quad({5, 5}, {5, 5}, {5, 5}, {5, 5}), "Invalid floating point operation"},
        {quad({0, 0}, {10, 0}, {20, 0}, {30, 0}), "Floating point division by zero"},
        {quad({0, 0}, {100, 0}, {0, 50}, {100, 50}), "The marked shape cannot be extracted: its columns never reach corner 2"},
        // Near 2^31 the floats are 128 apart: y1 and y4 both become 2^31.
        {quad({kMax - 100, kMax - 50}, {kMax, kMax - 50}, {kMax, kMax}, {kMax - 100, kMax}),
         "Invalid floating point operation"},
        // Floats are 64 apart at 10^9: the first step down is lost.
        {quad({1000000000, 1000000000}, {1000000064, 1000000000}, {1000000064, 1000000064}, {1000000000, 1000000064}),
         "The marked shape cannot be extracted: column 1 never reaches its bottom edge"},
        {quad({-3000, -2000}, {-2900, -2000}, {-2900, -1950}, {-3000, -1950}), nullptr},
        {quad({kMin, 0}, {kMin + 100, 0}, {kMin + 100, 50}, {kMin, 50}),
         "The marked shape cannot be extracted: its columns never reach corner 2"},
        // The third sample of the first column lies at x 2^31, beyond 32 bits.
        {quad({kMax - 300, 0}, {kMax, 0}, {kMax, 2}, {kMax, 2}), "Invalid floating point operation"},
        {quad({0, 0}, {-5, 0}, {-5, 5}, {0, 5}), "Invalid bitmap size -5 x 5: a width or height cannot be negative"},
    };
    const Bitmap source = distinctSource(32, 32);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.corners[0].X << "," << c.corners[0].Y << " " << c.corners[1].X << ","
                                        << c.corners[1].Y);
        Bitmap result;
        const Outcome o = run([&] { return ResampleQuad(c.corners, source, result); });
        if (c.failure) {
            EXPECT_EQ(o.failure, c.failure);
        } else {
            ASSERT_TRUE(o.counts) << o.failure;
            EXPECT_EQ(result.pixel(0, 0), kBlack);
        }
    }
}

TEST(ResampleQuad, TooLargeATextureFailsBeforeAnyAllocation)
{
    const Bitmap source = distinctSource(8, 8);
    Bitmap result = distinctSource(3, 3);
    const Outcome o = run([&] { return ResampleQuad(quad({0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}), source, result); });
    EXPECT_EQ(o.failure, "Texture of 20000 x 20000 pixels is too large (at most 268435456 pixels)");
    EXPECT_EQ(result.width(), 3) << "the old texture is untouched";
    EXPECT_EQ(result.pixel(2, 2), distinctSource(3, 3).pixel(2, 2));
}

// A side longer than 2^24 is run by its positions alone before anything is
// allocated: where they would stall, the shape is refused naming that side;
// where they stay within the floats' exact range, it is swept.
TEST(ResampleQuad, SidesBeyondTheExactFloatsAreRefusedBeforeAllocating)
{
    const struct {
        const char *name;
        Quad corners;
        const char *failure; // nullptr: completes
    } cases[] = {
        {"taller than 2^24 from row 0", quad({0, 0}, {1, 0}, {1, 16777218}, {0, 16777218}),
         "The marked shape cannot be extracted: its left side of 16777218 pixels is longer than its float "
         "positions can step through one pixel at a time (16777216)"},
        {"wider than 2^24 from column 0", quad({0, 0}, {16777218, 0}, {16777218, 1}, {0, 1}),
         "The marked shape cannot be extracted: its top side of 16777218 pixels is longer than its float "
         "positions can step through one pixel at a time (16777216)"},
        {"taller than 2^24 around row 0", quad({0, -8388613}, {1, -8388613}, {1, 8388613}, {0, 8388613}), nullptr},
    };
    const Bitmap source = distinctSource(4, 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap result = distinctSource(3, 3);
        const Outcome o = run([&] { return ResampleQuad(c.corners, source, result); });
        if (c.failure) {
            EXPECT_EQ(o.failure, c.failure);
            EXPECT_EQ(result.width(), 3) << "the old texture is untouched";
            EXPECT_EQ(result.pixel(2, 2), distinctSource(3, 3).pixel(2, 2));
        } else {
            ASSERT_TRUE(o.counts) << o.failure;
            EXPECT_EQ(o.counts->columns, 1);
            EXPECT_EQ(result.pixel(0, 0), kBlack);
            EXPECT_EQ(result.pixel(0, 8388613), source.pixel(0, 0));
            EXPECT_EQ(result.pixel(0, 8388616), source.pixel(0, 3));
            EXPECT_EQ(result.pixel(0, 8388617), kBlack);
            EXPECT_EQ(result.pixel(0, 16777225), kBlack);
        }
    }
}

// Compares one shape against the reference, for each kernel and thread count.
void expectSameAsReference(const Quad &q, const Bitmap &source, int *midSweepFailures = nullptr)
{
    Bitmap expected = Bitmap(7, 7);
    const Outcome want = run([&] { return referenceResample(q, source, expected); });
    const bool vectorOptions[] = {true, false};
    for (const bool vector : vectorOptions) {
        sweep::setVectorKernelEnabled(vector);
        for (const int threads : {1, 2, 3, 8, 0}) {
            SCOPED_TRACE(testing::Message() << "corners " << q[0].X << "," << q[0].Y << " " << q[1].X << "," << q[1].Y
                                            << " " << q[2].X << "," << q[2].Y << " " << q[3].X << "," << q[3].Y
                                            << " threads " << threads << (vector ? " vector" : " scalar"));
            // A bitmap of the texture's size is reused: every pixel must be painted.
            Bitmap got = expected.isEmpty() ? Bitmap(7, 7) : Bitmap(expected.width(), expected.height());
            got.fill(qRgb(1, 2, 3));
            const Outcome have = run([&] { return ResampleQuad(q, source, got, threads); });
            ASSERT_EQ(have.failure, want.failure);
            if (want.counts) {
                ASSERT_TRUE(have.counts);
                EXPECT_EQ(have.counts->columns, want.counts->columns);
                EXPECT_EQ(have.counts->rows, want.counts->rows);
            }
            ASSERT_EQ(got.width(), expected.width());
            ASSERT_EQ(got.height(), expected.height());
            ASSERT_TRUE(got == expected);
        }
    }
    sweep::setVectorKernelEnabled(true);
    if (midSweepFailures && !want.counts && !expected.isEmpty() && !columnWhite(expected, 0))
        ++*midSweepFailures;
}

TEST(ResampleQuad, ParallelSweepEqualsTheSequentialReference)
{
    const Bitmap source = distinctSource(700, 500);
    const Quad shapes[] = {
        quad({10, 20}, {110, 20}, {110, 70}, {10, 70}),
        quad({10, 20}, {110, 40}, {130, 90}, {30, 70}),
        quad({0, 0}, {100, 0}, {80, 50}, {10, 50}),
        quad({10, 0}, {90, 0}, {100, 50}, {0, 50}),
        quad({-40, -30}, {660, 10}, {690, 480}, {-10, 440}),  // large parallelogram
        quad({20, 30}, {620, 30}, {620, 430}, {20, 430}),     // large rectangle
        quad({50, 10}, {600, 200}, {600, 480}, {50, 290}),    // vertical sides
        quad({100, 50}, {500, 20}, {650, 470}, {30, 400}),    // four points
        quad({300, 0}, {400, 0}, {690, 490}, {0, 490}),       // bottom much wider than top
        quad({0, 0}, {600, 300}, {610, 100}, {10, 400}),      // edges that cross: fails mid-sweep
    };
    for (const Quad &q : shapes)
        expectSameAsReference(q, source);

    // More columns than the sweep plans at once.
    const Bitmap wide = distinctSource(310000, 6);
    expectSameAsReference(quad({0, 0}, {300000, 0}, {300000, 2}, {0, 2}), wide);
    expectSameAsReference(quad({2, 0}, {300002, 3}, {300000, 5}, {0, 2}), wide);

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> x(-80, 780), y(-60, 560), size(1, 450), skew(-250, 250);
    int midSweepFailures = 0;
    for (int i = 0; i < 50; ++i) { // four points around an upright shape; some edges cross
        const int x1 = x(random) / 2, y1 = y(random) / 2, x4 = x1 + skew(random) / 2, y4 = y1 + size(random);
        expectSameAsReference(quad({x1, y1}, {x1 + size(random), y1 + skew(random)},
                                   {x4 + size(random) / 2 + skew(random) / 3, y4 + skew(random)}, {x4, y4}),
                              source, &midSweepFailures);
    }
    for (int i = 0; i < 20; ++i) { // parallelograms
        const int x1 = x(random) / 2, y1 = y(random) / 2, x2 = x1 + size(random), y2 = y1 + skew(random);
        const int x4 = x1 + skew(random), y4 = y1 + size(random);
        expectSameAsReference(quad({x1, y1}, {x2, y2}, {x2 + x4 - x1, y2 + y4 - y1}, {x4, y4}), source,
                              &midSweepFailures);
    }
    for (int i = 0; i < 40; ++i) { // top edge crossing the bottom edge part way
        const int x1 = x(random) / 2, y1 = y(random) / 2, h = i % 4 == 0 ? 1 : size(random) / 4 + 1;
        const int w = size(random), drop = h + size(random) / 3 + 1;
        expectSameAsReference(quad({x1, y1}, {x1 + w, y1 + drop}, {x1 + w + skew(random) / 10, y1 + h - drop / 3},
                                   {x1, y1 + h}),
                              source, &midSweepFailures);
    }
    for (int i = 0; i < 12; ++i) { // edges meeting exactly at a column: a zero division there
        const int x1 = x(random) / 2, y1 = y(random) / 2, k = 1 + i % 3, meet = size(random) / 3 + 1;
        const int w = meet + size(random) / 2 + 1, x4 = x1 + (i % 2) * skew(random) / 5;
        expectSameAsReference(quad({x1, y1}, {x1 + w, y1 + k * w}, {x4 + w, y1 + k * meet}, {x4, y1 + k * meet}),
                              source, &midSweepFailures);
    }
    for (int i = 0; i < 20; ++i) // anything
        expectSameAsReference(quad({x(random), y(random)}, {x(random), y(random)}, {x(random), y(random)},
                                   {x(random), y(random)}),
                              source, &midSweepFailures);
    EXPECT_GT(midSweepFailures, 0) << "no shape failed after writing columns: the undo path went untested";
}

} // namespace

namespace {

// Rectangles go by rows: copied plainly or streamed past the caches, each
// gives what the whole run gives, at every alignment and over the edges.
TEST(ResampleQuad, RectangleRowCopiesStreamedOrNotGiveTheSameTexture)
{
    const Bitmap source = distinctSource(300, 200);
    const sweep::SourcePixels src{source.scanLine(0), source.stride(), source.width(), source.height()};
    const Quad shapes[] = {
        quad({0, 0}, {300, 0}, {300, 200}, {0, 200}),     quad({3, 5}, {250, 5}, {250, 150}, {3, 150}),
        quad({1, 2}, {38, 2}, {38, 9}, {1, 9}),           quad({-7, -3}, {290, -3}, {290, 210}, {-7, 210}),
        quad({-40, 190}, {17, 190}, {17, 230}, {-40, 230}), quad({280, 10}, {333, 10}, {333, 60}, {280, 60}),
    };
    for (const Quad &q : shapes) {
        SCOPED_TRACE(testing::Message() << q[0].X << "," << q[0].Y << " " << q[2].X << "," << q[2].Y);
        Bitmap whole;
        ASSERT_TRUE(run([&] { return ResampleQuad(q, source, whole, 1); }).counts);
        const sweep::Setup setup = sweep::makeSetup(q);
        sweep::ColumnPlanner planner(setup);
        std::vector<sweep::ColumnStart> starts;
        planner.next(starts, std::size_t(setup.texWidth) + 1);
        for (const bool stream : {false, true}) {
            Bitmap got(whole.width(), whole.height());
            const sweep::TargetPixels dst{got.scanLine(0), got.stride(), got.width(), got.height()};
            std::optional<sweep::RowCopyPlan> plan = sweep::planRowCopy(setup, 0, starts, dst);
            ASSERT_TRUE(plan);
            EXPECT_FALSE(plan->stop);
            EXPECT_EQ(plan->taken, setup.texHeight + 1);
            plan->stream = stream;
            sweep::copyPlannedRows(*plan, src, dst, 0, plan->sourceRows.size());
            EXPECT_TRUE(got == whole) << (stream ? "streamed" : "plain");
        }
    }
    const sweep::Setup slanted = sweep::makeSetup(quad({0, 0}, {40, 4}, {40, 24}, {0, 20}));
    sweep::ColumnPlanner planner(slanted);
    std::vector<sweep::ColumnStart> starts;
    planner.next(starts, 64);
    Bitmap target(40, 20);
    EXPECT_FALSE(sweep::planRowCopy(slanted, 0, starts, {target.scanLine(0), target.stride(), 40, 20}))
        << "columns with rows of their own are no row copy";
}

} // namespace
