// The source region an extraction decodes: it holds every sample that lands
// in the texture, so a texture from the region is the texture from the
// whole picture, for bitmap and JPEG files and every kind of shape.
#include "extract/extract_texture.h"
#include "extract/perspective_plan.h"
#include "extract/sweep_plan.h"
#include "extract/sweep_region.h"

#include "source/bmp/bmp_reader.h"
#include "source/jpeg/jpeg_reader.h"
#include "support/bmp_builder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::bytesOf;

// Opaque magenta as a marker: a sample read from outside the region carries it into the texture
// and breaks the equality with the texture of the untouched source, unless the source happens to
// have the same colour there.
constexpr QRgb kPoison = 0xffff00ffu;

// A copy of `source` whose pixels outside `region` are poisoned.
Bitmap poisonedOutside(const Bitmap &source, const PixelRect &region)
{
    Bitmap poisoned = source;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (x < region.left || x >= region.right || y < region.top || y >= region.bottom)
                poisoned.setPixel(x, y, kPoison);
    return poisoned;
}

struct ShapeCase {
    const char *name;
    // Whole-pixel corners, from the top left clockwise as the picture is seen: top left, top
    // right, bottom right, bottom left.
    Quad corners;
};

// The shapes are chosen against a 200 by 160 picture. The order matters: the entry at index 7,
// "wholly outside", is also used by its position, so a new shape belongs after it. In "half-pixel
// steps" the left edge moves 1 pixel over 2 rows, so samples fall between pixels.
const ShapeCase kShapes[] = {
    {"rectangle", {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}},
    {"parallelogram", {{{10, 20}, {110, 40}, {130, 90}, {30, 70}}}},
    {"half-pixel steps", {{{10, 20}, {14, 20}, {15, 22}, {11, 22}}}},
    {"four-point, narrowing", {{{0, 0}, {100, 0}, {80, 50}, {10, 50}}}},
    {"four-point, bottom beyond corner 3", {{{10, 0}, {90, 0}, {100, 50}, {0, 50}}}},
    {"four-point, tilted", {{{40, 30}, {180, 55}, {170, 140}, {25, 120}}}},
    {"partly outside", {{{-30, -20}, {60, -10}, {70, 50}, {-25, 40}}}},
    {"wholly outside", {{{300, 300}, {340, 310}, {345, 350}, {301, 345}}}},
    {"one pixel", {{{50, 50}, {51, 50}, {51, 51}, {50, 51}}}},
    {"the whole picture and more", {{{-5, -5}, {205, -5}, {205, 165}, {-5, 165}}}},
    {"steep columns", {{{100, 5}, {103, 5}, {20, 150}, {17, 150}}}},
};

// The texture of `corners` from `source`, and from a copy of it whose pixels
// outside the region are poisoned.
TEST(TextureRegion, SweepSamplesOutsideTheRegionNeverLand)
{
    const Bitmap source = testsupport::patternBitmap(200, 160);
    for (const ShapeCase &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        // The region comes from the corners and the picture's size alone, without a look at the
        // pixels. For "wholly outside" it is empty, the copy is magenta throughout, and equal
        // textures then show that no pixel was read.
        const PixelRect region = textureSourceRegion(shape.corners, {}, source.width(), source.height());
        const Bitmap poisoned = poisonedOutside(source, region);
        Bitmap expected, fromRegion;
        const ResampleCounts a = ResampleQuad(shape.corners, source, expected);
        const ResampleCounts b = ResampleQuad(shape.corners, poisoned, fromRegion);
        EXPECT_EQ(fromRegion, expected);
        EXPECT_EQ(a.columns, b.columns);
        EXPECT_EQ(a.rows, b.rows);
    }
}

TEST(TextureRegion, TheRegionIsTheSampledPixelsAndLittleMore)
{
    // A rectangle samples its own pixels; the bound adds a few for rounding.
    const std::optional<PixelRect> rect = sweep::sampledRect(sweep::makeSetup({{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}));
    ASSERT_TRUE(rect);
    EXPECT_TRUE(rect->contains({10, 20, 110, 70}));
    // At most 5 pixels of margin on a side: a bound that simply returned a huge rectangle would
    // pass the sampling tests, but not this one.
    EXPECT_TRUE((PixelRect{5, 15, 115, 75}).contains(*rect));
    // The sweep makes 100 columns of which the 80 of the texture are kept:
    // the last kept reaches about x 98, the last swept x 124.
    const std::optional<PixelRect> wide = sweep::sampledRect(sweep::makeSetup({{{10, 0}, {90, 0}, {100, 50}, {0, 50}}}));
    ASSERT_TRUE(wide);
    // Right is exclusive: a sample at pixel 98 needs a right of at least 99. The limit of 104
    // fails a bound that also counts the swept columns beyond the texture, which reach x 124.
    EXPECT_GE(wide->right, 99);
    EXPECT_LE(wide->right, 104);
    // No sample at all lands on the picture: nothing to decode.
    EXPECT_TRUE(textureSourceRegion(kShapes[7].corners, {}, 200, 160).isEmpty());
}

TEST(TextureRegion, LongColumnsAreBoundedDespiteTheirDrift)
{
    // 100000 rows whose X step is no float: the accumulated sums drift far
    // from the exact line, and the region still holds every sample.
    const Quad corners{{{0, 0}, {3, 0}, {10, 100000}, {7, 100000}}};
    // Wider and taller than the shape, so that a sample that drifts past its right or bottom edge
    // still lands on a pixel and is noticed.
    Bitmap source(16, 100010);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 16, y & 255, (y >> 8) & 255));
    const PixelRect region = textureSourceRegion(corners, {}, source.width(), source.height());
    const Bitmap poisoned = poisonedOutside(source, region);
    Bitmap expected, fromRegion;
    ResampleQuad(corners, source, expected);
    ResampleQuad(corners, poisoned, fromRegion);
    EXPECT_EQ(fromRegion, expected);
}

// A shape the sweep cannot carry out gives the whole picture, unlike a sound shape that misses the
// picture, which gives an empty region. The two results must stay distinct.
TEST(TextureRegion, ShapesThatFailDecodeTheWholePicture)
{
    const PixelRect whole{0, 0, 200, 160};
    EXPECT_EQ(textureSourceRegion({{{10, 20}, {110, 20}, {110, 20}, {10, 20}}}, {}, 200, 160), whole); // no height
    EXPECT_EQ(textureSourceRegion({{{10, 20}, {110, 20}, {110, 5}, {10, 5}}}, {}, 200, 160), whole);   // upside down
    // The bottom right corner, at x 5, lies left of the bottom left one, at x 50.
    EXPECT_EQ(textureSourceRegion({{{10, 20}, {110, 20}, {5, 40}, {50, 40}}}, {}, 200, 160), whole);  // TopX never reaches x2
}

// Perspective shapes, each at its own size, enlarged, shrunk and shrunk far
// (footprints of many samples), through every filter.
struct PerspectiveCase {
    const char *name;
    // These corners may lie between pixels, such as 40.5, where the sweep's shapes use whole ones.
    QuadF corners;
};

const PerspectiveCase kPerspectiveShapes[] = {
    {"rectangle", {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}},
    {"tilted", {{{40.5, 30.25}, {180, 55}, {170.75, 140}, {25, 120.5}}}},
    {"strong perspective", {{{60, 10}, {140, 10}, {199, 150}, {1, 150}}}},
    {"partly outside", {{{-30, -20}, {60, -10}, {70, 50}, {-25, 40}}}},
    {"wholly outside", {{{300, 300}, {340, 310}, {345, 350}, {301, 345}}}},
    {"one pixel", {{{50, 50}, {51, 50}, {51, 51}, {50, 51}}}},
};

// For the 100 by 50 rectangle, 400 by 300 enlarges 4 and 6 times, 40 by 30 shrinks 2.5 and about
// 1.7 times, and 6 by 5 shrinks about 17 and 10 times. No value leaves the size to the plan.
const std::optional<SizeRequest> kPerspectiveSizes[] = {
    std::nullopt,
    SizeRequest{400, 300, SizeUnit::Pixels},
    SizeRequest{40, 30, SizeUnit::Pixels},
    SizeRequest{6, 5, SizeUnit::Pixels},
};

TEST(TextureRegion, PerspectiveSamplesOutsideTheRegionNeverLand)
{
    const Bitmap source = testsupport::patternBitmap(200, 160);
    const PixelRect whole = wholePicture(source.width(), source.height());
    for (const WarpFilter filter : {WarpFilter::Nearest, WarpFilter::Linear, WarpFilter::Cubic, WarpFilter::Area})
        for (const PerspectiveCase &shape : kPerspectiveShapes)
            for (const std::optional<SizeRequest> &size : kPerspectiveSizes) {
                // A width of 0 in the trace stands for the shape's own size.
                SCOPED_TRACE(testing::Message() << warpFilterName(filter) << ", " << shape.name << ", "
                                                << (size ? int(*size->width) : 0));
                PerspectiveOptions options;
                options.filter = filter;
                options.size = size;
                // One plan serves both warps, so the two textures can differ only through the
                // pixels they read.
                const PerspectivePlan plan = planPerspective(shape.corners, source.width(), source.height(), options, {});
                const std::optional<PixelRect> sampled = perspectiveSampledRect(plan);
                ASSERT_TRUE(sampled);
                // The sampled rectangle may reach past the picture, as for the shape with a corner
                // at x -30; the clip leaves the part that has pixels.
                const PixelRect region = sampled->clippedTo(whole);
                const Bitmap poisoned = poisonedOutside(source, region);
                EXPECT_EQ(warpPlanned(plan, poisoned, 1), warpPlanned(plan, source, 1));
            }
}

TEST(TextureRegion, PerspectiveRegionIsTheQuadrilateralAndTheFilterReach)
{
    PerspectiveOptions options;
    options.filter = WarpFilter::Linear;
    const QuadF corners{{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
    const std::optional<PixelRect> linear = perspectiveSampledRect(planPerspective(corners, 200, 160, options, {}));
    ASSERT_TRUE(linear);
    EXPECT_TRUE(linear->contains({10, 20, 110, 70}));
    EXPECT_TRUE((PixelRect{5, 15, 115, 75}).contains(*linear));
    // Shrunk 10 times, the area filter's footprints reach about 10 pixels.
    options.filter = WarpFilter::Area;
    // 100 by 50 source pixels become 10 by 5, so a texture pixel covers about 10 by 10 of the
    // source.
    options.size = SizeRequest{10, 5, SizeUnit::Pixels};
    const std::optional<PixelRect> area = perspectiveSampledRect(planPerspective(corners, 200, 160, options, {}));
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->contains(*linear));
    // The limit is 25 pixels on a side: 10 - 25 = -15 on the left, 110 + 25 = 135 on the right.
    // The rectangle is not clipped here, so negative edges are allowed.
    EXPECT_TRUE((PixelRect{-15, -5, 135, 95}).contains(*area));
}

// The pictures of both formats that draw regions.
std::vector<std::pair<const char *, QByteArray>> regionPictures(const Bitmap &pattern)
{
    testsupport::DibLayout dib;
    dib.width = pattern.width();
    dib.height = pattern.height();
    // Collected row by row from the top, x fastest, the order in which bgrRows gets them with the
    // width to split them by.
    std::vector<QRgb> colours;
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            colours.push_back(pattern.pixel(x, y));
    dib.pixels = testsupport::bgrRows(colours, pattern.width());
    // The names are more than labels: readRegionPicture picks the reader by the prefix "bmp" and
    // takes anything else for a JPEG.
    return {
        {"bmp", testsupport::bmpFile(dib)},
        {"jpeg 4:2:0", testsupport::cjpeg(pattern.image(), {})},
        {"jpeg progressive", testsupport::cjpeg(pattern.image(), {"-progressive"})},
    };
}

std::unique_ptr<Picture> readRegionPicture(const std::pair<const char *, QByteArray> &picture)
{
    // The span only views the bytes of the pair, so the pair has to outlive it; the tests keep the
    // vector alive for their whole loop.
    const std::span<const std::uint8_t> bytes = bytesOf(picture.second);
    return QByteArray(picture.first).startsWith("bmp") ? readBmpPicture(bytes) : readJpegPicture(bytes);
}

TEST(TextureRegion, ExtractionFromARegionIsTheExtractionFromTheWholePicture)
{
    const Bitmap pattern = testsupport::patternBitmap(200, 160);
    for (const auto &picture : regionPictures(pattern)) {
        SCOPED_TRACE(picture.first);
        // Makes a new Picture at each call, so the extraction under test starts from the file and
        // not from an object that has already drawn the whole picture.
        const auto read = [&] { return readRegionPicture(picture); };
        for (const ShapeCase &shape : kShapes) {
            SCOPED_TRACE(shape.name);
            const std::unique_ptr<Picture> whole = read();
            Bitmap wholeSource(whole->width(), whole->height());
            // The expected texture comes from the decoded file and not from the pattern: JPEG is
            // lossy, and its pixels need not match those that were encoded.
            whole->drawOnto(wholeSource);
            Bitmap expected;
            const ResampleCounts a = ResampleQuad(shape.corners, wholeSource, expected);

            const std::unique_ptr<Picture> fresh = read();
            // Without region support the comparison would say nothing about regions, so the test
            // stops here instead of passing for the wrong reason.
            ASSERT_TRUE(fresh->drawsRegions());
            Bitmap texture;
            const ResampleCounts b = extractTexture(*fresh, shape.corners, {}, texture);
            EXPECT_EQ(texture, expected);
            EXPECT_EQ(a.columns, b.columns);
            EXPECT_EQ(a.rows, b.rows);
        }
    }
}

TEST(TextureRegion, PerspectiveExtractionFromARegionIsTheExtractionFromTheWholePicture)
{
    const Bitmap pattern = testsupport::patternBitmap(200, 160);
    for (const auto &picture : regionPictures(pattern)) {
        SCOPED_TRACE(picture.first);
        const auto read = [&] { return readRegionPicture(picture); };
        for (const PerspectiveCase &shape : kPerspectiveShapes) {
            SCOPED_TRACE(shape.name);
            ExtractOptions options;
            options.mapping = TextureMapping::Perspective;
            options.exactCorners = shape.corners;
            // The same perspective options go into the extraction and into the plan behind the
            // expected texture; set on one side only, they could give different textures.
            options.perspective.aspect = 4.0 / 3;
            const std::unique_ptr<Picture> whole = read();
            Bitmap wholeSource(whole->width(), whole->height());
            whole->drawOnto(wholeSource);
            const PerspectivePlan plan = planPerspective(shape.corners, whole->width(), whole->height(),
                                                         options.perspective, {});

            const std::unique_ptr<Picture> fresh = read();
            ASSERT_TRUE(fresh->drawsRegions());
            Bitmap texture;
            // The whole-pixel corners stay empty, since the shape travels in exactCorners, which
            // keeps fractions such as 30.25.
            extractTexture(*fresh, {}, options, texture);
            EXPECT_EQ(texture, warpPlanned(plan, wholeSource));
        }
    }
}

} // namespace
