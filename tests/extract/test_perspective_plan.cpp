#include "extract/exif_focal.h"
#include "extract/perspective_options.h"
#include "extract/perspective_plan.h"
#include "extract/quad_shape.h"

#include "support/pinhole_render.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

testsupport::PinholeCamera camera(double yaw, double pitch, double roll)
{
    testsupport::PinholeCamera c;
    c.width = 1600;
    c.height = 1200;
    c.focalPixels = 1680;
    c.yawDegrees = yaw;
    c.pitchDegrees = pitch;
    c.rollDegrees = roll;
    c.distance = 1100;
    c.shiftX = 48;
    c.shiftY = -32;
    return c;
}

PerspectiveOptions withOption(const char *name, const char *value)
{
    PerspectiveOptions o;
    const std::optional<QString> wrong = setPerspectiveOption(o, name, value);
    EXPECT_FALSE(wrong) << name << " " << value << ": " << wrong.value_or(QString()).toStdString();
    return o;
}

// Proportions of an 800 x 600 texture (4:3) seen through several poses.
TEST(PerspectivePlan, AspectComesFromTheFirstSourceThatKnows)
{
    const double truth = 800.0 / 600.0;
    const testsupport::PinholeCamera tilted = camera(35, -25, 8); // both vanishing points finite
    const testsupport::PinholeCamera turned = camera(40, 0, 0);   // the left and right sides stay parallel
    const double mm = testsupport::focal35mm(1680, 1600, 1200);

    struct Case {
        const char *name;
        testsupport::PinholeCamera pose;
        PerspectiveOptions options;
        std::optional<CameraFocal> exif;
        AspectSource from;
        double expected;
        double tolerance; // relative
    };
    PerspectiveOptions sized;
    sized.size = SizeRequest{320.0, 200.0, SizeUnit::Pixels};
    const Case cases[] = {
        {"exif", turned, {}, CameraFocal{1680, AspectSource::Exif}, AspectSource::Exif, truth, 0.01},
        {"focal before exif", turned, withOption("--focal", QByteArray::number(mm, 'f', 3).constData()),
         CameraFocal{900, AspectSource::Exif}, AspectSource::Focal, truth, 0.01},
        {"corners", tilted, {}, std::nullopt, AspectSource::Corners, truth, 0.01},
        {"sides", turned, {}, std::nullopt, AspectSource::Sides, 0, 0},
        {"given ratio", tilted, withOption("--aspect", "16:9"), CameraFocal{1680, AspectSource::Exif},
         AspectSource::Given, 16.0 / 9.0, 1e-12},
        {"given size", tilted, sized, std::nullopt, AspectSource::Given, 1.6, 1e-12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QuadF corners = testsupport::cornersInPhoto(800, 600, c.pose);
        const PerspectivePlan plan = planPerspective(corners, c.pose.width, c.pose.height, c.options, c.exif);
        EXPECT_EQ(plan.aspect.from, c.from) << aspectSourceName(plan.aspect.from);
        if (c.tolerance > 0)
            EXPECT_NEAR(plan.aspect.aspect / c.expected, 1.0, c.tolerance) << plan.aspect.aspect;
        else
            EXPECT_DOUBLE_EQ(plan.aspect.aspect, aspectFromSides(corners));
    }
}

TEST(PerspectivePlan, SizeFollowsTheLongestSideOrTheGivenSides)
{
    // A rectangle 300 x 100 seen straight: sides give 3:1 exactly.
    const QuadF wide{{{10, 10}, {310, 10}, {310, 110}, {10, 110}}};
    const QuadF tall{{{10, 10}, {110, 10}, {110, 310}, {10, 310}}};
    struct Case {
        const char *name;
        QuadF corners;
        std::vector<std::pair<const char *, const char *>> options;
        int width, height;
    };
    const Case cases[] = {
        {"longest side along the width", wide, {}, 300, 100},
        {"longest side along the height", tall, {}, 100, 300},
        {"width given", wide, {{"--size", "600x"}}, 600, 200},
        {"height given", wide, {{"--size", "x50"}}, 150, 50},
        {"both given", wide, {{"--size", "64x64"}}, 64, 64},
        {"a ratio given", wide, {{"--aspect", "1:2"}}, 300, 600},
        {"A4 at 100 dpi", wide, {{"--size", "210x297mm"}, {"--dpi", "100"}}, 827, 1169},
        {"inches, one side", wide, {{"--size", "2xin"}, {"--dpi", "50"}}, 100, 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PerspectiveOptions o;
        for (const auto &[name, value] : c.options)
            ASSERT_FALSE(setPerspectiveOption(o, name, value));
        const PerspectivePlan plan = planPerspective(c.corners, 400, 400, o, std::nullopt);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
    }
    PerspectiveOptions physical = withOption("--size", "21x29.7cm");
    EXPECT_EQ(testsupport::failureOf([&] { planPerspective(wide, 400, 400, physical, std::nullopt); }),
              "a size in mm, cm or in needs '--dpi N'");
    const PerspectiveOptions huge = withOption("--size", "20000000x1");
    EXPECT_EQ(testsupport::failureOf([&] { planPerspective(wide, 400, 400, huge, std::nullopt); }),
              "Texture of more than 16777216 x 1 pixels is too large (at most 16777216 pixels a side)");
    const PerspectiveOptions many = withOption("--size", "20000x20000");
    EXPECT_EQ(testsupport::failureOf([&] { planPerspective(wide, 400, 400, many, std::nullopt); }),
              "Texture of 20000 x 20000 pixels is too large (at most 268435456 pixels)");
}

TEST(PerspectivePlan, ShapesWithoutAPerspectiveAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QuadF corners;
        const char *message; // empty: taken
    };
    const Case cases[] = {
        {{{{0, 0}, {100, 10}, {90, 80}, {5, 70}}}, ""},
        {{{{0, 0}, {5, 70}, {90, 80}, {100, 10}}}, ""}, // counter-clockwise: a mirrored texture
        {{{{0.25, 0.5}, {99.75, 0}, {100, 50.5}, {0, 50}}}, ""},
        {{{{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
         "The sides from corner 2 to 3 and from corner 4 to 1 cross: the corners make a bow-tie"},
        {{{{0, 0}, {100, 50}, {100, 0}, {0, 50}}},
         "The sides from corner 1 to 2 and from corner 3 to 4 cross: the corners make a bow-tie"},
        {{{{0, 0}, {50, 0}, {100, 0}, {50, 50}}}, "Corners 1, 2 and 3 lie on one line: the shape has no perspective"},
        {{{{0, 0}, {100, 0}, {100, 50}, {100, 80}}}, "Corners 2, 3 and 4 lie on one line: the shape has no perspective"},
        {{{{0, 0}, {100, 0}, {100, 0}, {0, 50}}}, "Corners 2 and 3 are the same point: the shape has no perspective"},
        {{{{0, 0}, {100, 0}, {30, 20}, {0, 50}}}, "Corner 3 turns inwards: the shape is not convex"},
        {{{{0, 0}, {nan, 0}, {100, 50}, {0, 50}}}, "Corner 2 is not a finite position"},
    };
    for (const Case &c : cases) {
        const QString failure = testsupport::failureOf([&] { checkPerspectiveShape(c.corners); });
        EXPECT_EQ(failure.toStdString(), *c.message ? c.message : "(no failure)");
        if (*c.message) { // the plan refuses it the same way, before anything else
            EXPECT_EQ(testsupport::failureOf([&] { planPerspective(c.corners, 10, 10, {}, std::nullopt); }), failure);
        }
    }
}

TEST(PerspectiveOptions, ValuesAreParsedOrRefusedWithWhatIsWrong)
{
    struct Case {
        const char *name;
        const char *value;
        bool taken;
    };
    const Case cases[] = {
        {"--filter", "nearest", true}, {"--filter", "area", true},      {"--filter", "bicubic", false},
        {"--aspect", "auto", true},    {"--aspect", "4:3", true},       {"--aspect", "1.414:1", true},
        {"--aspect", "4:0", false},    {"--aspect", "4/3", false},      {"--aspect", "-4:3", false},
        {"--focal", "28", true},       {"--focal", "4.15", true},       {"--focal", "0", false},
        {"--focal", "1e3", false},     {"--size", "800x600", true},     {"--size", "800x", true},
        {"--size", "x600", true},      {"--size", "210x297mm", true},   {"--size", "8.5x11in", true},
        {"--size", "x", false},        {"--size", "800x600x2", false},  {"--size", "800.5x600", false},
        {"--size", "0x10", false},     {"--size", "10x10km", false},    {"--dpi", "300", true},
        {"--dpi", "-1", false},        {"--dpi", "", false},            {"--shape", "", false},
    };
    for (const Case &c : cases) {
        PerspectiveOptions o;
        const std::optional<QString> wrong = setPerspectiveOption(o, c.name, c.value);
        EXPECT_EQ(!wrong, c.taken) << c.name << " " << c.value;
        if (wrong && *c.value) {
            EXPECT_TRUE(wrong->contains(QLatin1String(c.value))) << wrong->toStdString();
        }
    }
    const PerspectiveOptions a4 = withOption("--size", "210x297mm");
    EXPECT_EQ(a4.size, (SizeRequest{210.0, 297.0, SizeUnit::Millimetres}));
    EXPECT_EQ(withOption("--aspect", "4:3").aspect, 4.0 / 3.0);
    EXPECT_EQ(withOption("--filter", "cubic").filter, WarpFilter::Cubic);
    PerspectiveOptions o;
    EXPECT_EQ(setPerspectiveOption(o, "--shape", "1"), QStringLiteral("unknown option '--shape'"));
    EXPECT_EQ(setPerspectiveOption(o, "--dpi", "2e6"),
              QStringLiteral("density '2e6' is not a positive number of dots per inch up to 1000000"));

    EXPECT_EQ(parseDecimal("1030.35"), 1030.35);
    EXPECT_EQ(parseDecimal("-5"), -5.0);
    EXPECT_EQ(parseDecimal(".5"), 0.5);
    for (const char *wrong : {"", "-", ".", "1.2.3", "1e5", "0x10", " 1", "inf", "nan", "1,5"})
        EXPECT_FALSE(parseDecimal(wrong)) << wrong;
}

TEST(ExifFocal, FocalLengthIsReadFromTheTagsThatGiveIt)
{
    // Stored 64 x 48; a picture turned a quarter stands 48 x 64.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(90, 120, 150));
    struct Case {
        const char *name;
        testsupport::ExifFocalTags tags;
        int shown; // the orientation the picture stands in
        std::optional<double> pixels;
    };
    const double diagonal = std::hypot(64.0, 48.0) / std::hypot(36.0, 24.0);
    const Case cases[] = {
        {"35 mm equivalent", {28, 0, 0, 0, 0, 0}, 1, 28 * diagonal},
        {"35 mm equivalent before the focal plane", {50, 4.2, 1000, 3, 0, 0}, 1, 50 * diagonal},
        {"focal plane in centimetres", {0, 4.2, 1000, 3, 0, 0}, 1, 4.2 * 1000 / 10},
        {"focal plane in inches by default", {0, 5.0, 2540, 0, 0, 0}, 1, 5.0 * 100},
        {"focal plane of a larger original", {0, 5.0, 2540, 2, 128, 0}, 1, 5.0 * 100 / 2},
        {"focal length alone", {0, 4.2, 0, 0, 0, 0}, 1, std::nullopt},
        {"unknown unit", {0, 4.2, 1000, 9, 0, 0}, 1, std::nullopt},
        {"no focal tags", {0, 0, 0, 0, 640, 0}, 1, std::nullopt},
        // PixelXDimension counts along the stored rows, whichever way the picture stands.
        {"larger original turned a quarter clockwise", {0, 5.0, 2540, 2, 128, 6}, 6, 5.0 * 100 / 2},
        {"larger original turned a quarter back", {0, 5.0, 2540, 2, 128, 8}, 8, 5.0 * 100 / 2},
        {"larger original transposed", {0, 5.0, 2540, 2, 128, 5}, 5, 5.0 * 100 / 2},
        {"larger original mirrored about the other diagonal", {0, 5.0, 2540, 2, 128, 7}, 7, 5.0 * 100 / 2},
        {"larger original turned half round", {0, 5.0, 2540, 2, 128, 3}, 3, 5.0 * 100 / 2},
        {"larger original turned but kept as stored", {0, 5.0, 2540, 2, 128, 6}, 1, 5.0 * 100 / 2},
        {"focal plane turned, no original size", {0, 5.0, 2540, 2, 0, 6}, 6, 5.0 * 100},
        {"35 mm equivalent turned", {28, 0, 0, 0, 0, 6}, 6, 28 * diagonal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = testsupport::jpegWithExif(photo, 90, c.tags);
        const bool swapped = c.shown >= 5;
        const std::optional<CameraFocal> focal =
            exifFocal(testsupport::bytesOf(jpeg), swapped ? 48 : 64, swapped ? 64 : 48, c.shown);
        ASSERT_EQ(focal.has_value(), c.pixels.has_value());
        if (focal) {
            EXPECT_NEAR(focal->pixels, *c.pixels, 1e-6 * *c.pixels);
            EXPECT_EQ(focal->from, AspectSource::Exif);
        }
    }
    // Files without EXIF data, or not JPEG at all, or cut short.
    const QByteArray plain = testsupport::jpegWithExif(photo, 90, {28, 0, 0, 0, 0, 0});
    EXPECT_FALSE(exifFocal(testsupport::bytesOf(QByteArray("BM\0\0\0\0", 6)), 64, 48, 1));
    EXPECT_FALSE(exifFocal(testsupport::bytesOf(plain.left(40)), 64, 48, 1));
    EXPECT_FALSE(exifFocal({}, 64, 48, 1));
}

} // namespace
