// The JPEG reader against libjpeg-turbo's own tools: cjpeg makes the files,
// djpeg (accurate integer DCT) gives the reference pixels.
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/jpeg/jpeg_reader.h"

#include "core/failure.h"
#include "support/hostile_files.h"
#include "support/jpeg_files.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <cmath>
#include <span>
#include <vector>

// gtest looks for PrintTo in the namespace of the argument's type. QString is a global type, so
// this overload stands outside the unnamed namespace below; a failed QString comparison then
// prints its text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using testsupport::bytesOf;
using testsupport::runProgram;
using testsupport::writeTempFile;
using testsupport::cjpeg;
using testsupport::compressCmyk;
using testsupport::ppmOf;

// A smooth picture with detail in every channel: JPEG keeps it close.
QImage sourceImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red climbs left to right and green top to bottom: at width 64, x = 63 gives 63 * 255 / 63 =
    // 255. The max(1, ...) keeps the 1 x 1 case from dividing by zero. Blue is a sine scaled to
    // stay within 0 to 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                                      int(127.5 + 127.5 * std::sin((x + 2 * y) / 9.0))));
    return image;
}

// Reads djpeg's P5/P6 output; a grey picture comes back with R = G = B.
QImage readNetpbm(const QByteArray &data)
{
    // Width, height and maximum value, in the order of the header. Reading starts at 2, behind the
    // "P5" or "P6".
    int fields[3] = {};
    qsizetype pos = 2;
    for (int &field : fields) {
        // The cast matters: isspace and isdigit are undefined for negative values, which a plain
        // char above 0x7F can be.
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        const qsizetype start = pos;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
            ++pos;
        // A missing number converts to 0, so empty or broken output ends with a maximum other than
        // 255 and is turned away below.
        field = data.mid(start, pos - start).toInt();
    }
    ++pos; // the one blank after the maximum value
    const bool grey = data.startsWith("P5");
    const int channels = grey ? 1 : 3;
    // A null image stands for "no usable picture", and samePixels reports it as such. The first
    // factor is widened so that the size product is not computed in int.
    if ((!grey && !data.startsWith("P6")) || fields[2] != 255
        || data.size() - pos < qsizetype(fields[0]) * fields[1] * channels)
        return {};
    QImage image(fields[0], fields[1], QImage::Format_RGB32);
    // Rows follow one another without padding, so one pointer runs through the whole picture and
    // is not reset at a row's start.
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + pos);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x, p += channels)
            image.setPixel(x, y, grey ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]));
    return image;
}

// djpeg exits with 2 after warnings (data cut short) and still writes the picture.
QImage djpeg(const QByteArray &jpeg, const QStringList &switches = {})
{
    // Numbers the temporary files (ref1.jpg, ref2.jpg and so on), so that a later call does not
    // write over an earlier reference.
    static int serial = 0;
    const QString in = writeTempFile(QStringLiteral("ref%1.jpg").arg(++serial), jpeg);
    QByteArray out;
    // The caller's switches come after "-dct int" because djpeg lets a later switch win: "-dct
    // fast" from a test case replaces the default.
    const int code = runProgram(QStringLiteral("djpeg"), QStringList{"-dct", "int"} + switches + QStringList{in}, &out);
    // EXPECT and not ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value. After a failure the output still goes to readNetpbm, which gives a null image if it
    // holds no picture.
    EXPECT_TRUE(code == 0 || code == 2) << "djpeg exit " << code;
    return readNetpbm(out);
}

// The target takes the size the picture reports at the time of the call, so after a change of
// scale it has the scaled size. Tests must set their options before calling this.
Bitmap drawn(const Picture &picture)
{
    Bitmap target(picture.width(), picture.height());
    picture.drawOnto(target);
    return target;
}

// Counts differing pixels and reports the first one.
::testing::AssertionResult samePixels(const Bitmap &actual, const QImage &expected)
{
    if (expected.isNull())
        return ::testing::AssertionFailure() << "no reference picture";
    // Sizes are compared before pixels because the loop below reads both pictures at the same
    // coordinates.
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    int wrong = 0;
    QString first;
    // The increment sits behind the &&, so it runs for differing pixels alone, and the text is
    // built at the first of them. Whole QRgb values are compared, alpha included: drawn pixels
    // must be opaque like the reference.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y) && wrong++ == 0)
                first = QStringLiteral("(%1,%2) is %3, expected %4")
                            .arg(x)
                            .arg(y)
                            .arg(actual.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'));
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; " << first.toStdString();
}

using testsupport::failureOf;

// The text expected when the library gives up, built from a message number of jerror.h. Tests
// compare the whole string, so a change to the reader's wording must be made here too.
QString jpegError(int code)
{
    return QStringLiteral("JPEG error #%1").arg(code);
}

// Offset of the n-th (0-based) marker `code` (0xFF code) in a JPEG stream.
qsizetype markerOffset(const QByteArray &jpeg, uchar code, int n = 0)
{
    // This is a plain byte search, not a walk from segment to segment. n drops at matches alone:
    // with n = 1 the first match lowers it to 0 and the second is returned. Coded scan data cannot
    // match, as JPEG puts a zero byte after an 0xFF there. The result is -1 if there are too few
    // matches.
    for (qsizetype i = 0; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == code && n-- == 0)
            return i;
    return -1;
}

// Start of a baseline frame and start of a scan. A progressive frame starts with 0xC2 instead, so
// kSof0 does not find it.
constexpr uchar kSof0 = 0xC0, kSos = 0xDA;

// One file to make and decode. The switches go to cjpeg; djpeg runs with its defaults for these
// cases.
struct DecodeCase {
    const char *name;
    QStringList switches;
    int width, height;
};

TEST(JpegReader, DecodesEveryPixelAsDjpegDoes)
{
    // The cases vary sampling, entropy coding and size. With 4:2:0 sampling a coded unit covers 16
    // x 16 pixels, so 37 x 23 needs 3 x 2 units, with the last column and row partly outside the
    // picture.
    const DecodeCase cases[] = {
        {"baseline 4:2:0", {}, 64, 48},
        {"odd size", {}, 37, 23},
        {"4:4:4", {"-sample", "1x1"}, 40, 30},
        {"4:2:2 restart", {"-sample", "2x1", "-restart", "1"}, 50, 33},
        {"progressive", {"-progressive"}, 61, 45},
        {"arithmetic", {"-arithmetic"}, 48, 40},
        {"optimized quality 100", {"-optimize", "-quality", "100"}, 33, 17},
        {"RGB JPEG", {"-rgb"}, 30, 20},
        {"one pixel", {}, 1, 1},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = cjpeg(sourceImage(c.width, c.height), c.switches);
        const std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(jpeg));
        EXPECT_EQ(picture->kind(), PictureKind::Jpeg);
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->height(), c.height);
        EXPECT_EQ(picture->surface(), nullptr);
        const QImage reference = djpeg(jpeg);
        // Drawing and displayImage are two ways to the same pixels, so both are held against one
        // reference.
        EXPECT_TRUE(samePixels(drawn(*picture), reference));
        EXPECT_TRUE(samePixels(Bitmap(picture->displayImage()), reference));
    }
}

TEST(JpegReader, GreyFileDecodesInGrey)
{
    const QByteArray jpeg = cjpeg(sourceImage(45, 31), {"-grayscale"});
    const std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(jpeg));
    const Bitmap pixels = drawn(*picture);
    const QImage reference = djpeg(jpeg); // a PGM
    EXPECT_TRUE(samePixels(pixels, reference));
    // Counts the changes between neighbours along row 10, out of 44 possible ones. Without this a
    // flat grey result could satisfy the R = G = B check. The test x > 0 comes first so that x - 1
    // stays inside the row.
    int shades = 0;
    for (int x = 0; x < pixels.width(); ++x) {
        const QRgb p = pixels.pixel(x, 10);
        ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << "x " << x;
        shades += x > 0 && p != pixels.pixel(x - 1, 10);
    }
    EXPECT_GT(shades, 10) << "a grey picture, not a flat one";
}

// One setting and its counterpart: the options go to the picture, the switches to djpeg, and both
// decode the same file.
struct OptionCase {
    const char *name;
    JpegOptions options;
    QStringList djpegSwitches;
};

// Each setting but block smoothing has a djpeg switch that does the same.
TEST(JpegReader, OptionsDecodeAsTheirDjpegSwitches)
{
    // Starts from default options and changes what the lambda touches, so a failing case points to
    // that setting.
    const auto with = [](auto change) {
        JpegOptions o;
        change(o);
        return o;
    };
    const OptionCase cases[] = {
        {"source settings", kSourceJpegOptions, {}},
        {"half size", with([](JpegOptions &o) { o.scale = JpegScale::Half; }), {"-scale", "1/2"}},
        {"eighth size", with([](JpegOptions &o) { o.scale = JpegScale::Eighth; }), {"-scale", "1/8"}},
        {"grey", with([](JpegOptions &o) { o.grey = true; }), {"-grayscale"}},
        {"fast DCT", with([](JpegOptions &o) { o.dctMethod = JpegDctMethod::FastInteger; }), {"-dct", "fast"}},
        {"float DCT", with([](JpegOptions &o) { o.dctMethod = JpegDctMethod::Float; }), {"-dct", "float"}},
        {"palette", with([](JpegOptions &o) { o.fullColour = false; }), {"-colors", "256"}},
        {"grey palette", with([](JpegOptions &o) { o.fullColour = false, o.grey = true; }),
         {"-colors", "256", "-grayscale"}},
    };
    // Neither side is a multiple of 8, so the scaled cases also check rounding. libjpeg rounds
    // sizes up: 75 x 53 becomes 38 x 27 at one half and 10 x 7 at one eighth.
    const QByteArray jpeg = cjpeg(sourceImage(75, 53), {});
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(jpeg));
        // The cast to a reference throws if the reader returned another kind of picture, which
        // ends the test instead of going on with a null pointer.
        auto &jpegPicture = dynamic_cast<JpegPicture &>(*picture);
        jpegPicture.setOptions(c.options);
        const QImage reference = djpeg(jpeg, c.djpegSwitches);
        EXPECT_EQ(picture->width(), reference.width());
        EXPECT_EQ(picture->height(), reference.height());
        // The comparison is exact for the palette cases too, so the choice of colours and the
        // dithering must agree with djpeg's defaults.
        EXPECT_TRUE(samePixels(drawn(*picture), reference));
    }
}

TEST(JpegReader, BlockSmoothingIsOnAndMatters)
{
    // Smoothing only acts on a progressive file that lacks its AC scans: keep
    // the DC scan alone. djpeg has no switch to turn it off.
    const QByteArray full = cjpeg(sourceImage(64, 64), {"-progressive"});
    // The second start-of-scan marker is where the cut falls; the headers and the first scan stay
    // in front of it.
    QByteArray dcOnly = full.left(markerOffset(full, kSos, 1));
    // An end marker makes this a complete file with few scans, not one cut short.
    dcOnly.append("\xFF\xD9", 2);
    std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(dcOnly));
    const Bitmap smoothed = drawn(*picture);
    EXPECT_TRUE(samePixels(smoothed, djpeg(dcOnly)));
    auto &jpeg = dynamic_cast<JpegPicture &>(*picture);
    // Copies the picture's current options, so smoothing is the sole difference between the two
    // drawings.
    JpegOptions rough = jpeg.options();
    rough.blockSmoothing = false;
    jpeg.setOptions(rough);
    EXPECT_FALSE(drawn(*picture) == smoothed);
}

TEST(JpegReader, ApplyingTheSourceSettingsRedecodes)
{
    const QByteArray jpeg = cjpeg(sourceImage(40, 40), {});
    std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(jpeg));
    auto &jpegPicture = dynamic_cast<JpegPicture &>(*picture);
    // Grey at quarter size differs from the source settings in both size and colour: 40 pixels
    // become 10. Leftovers of either would show in the checks after the reset.
    JpegOptions other;
    other.grey = true;
    other.scale = JpegScale::Quarter;
    jpegPicture.setOptions(other);
    EXPECT_EQ(picture->width(), 10);
    // Fetching the image here makes the picture decode with the changed settings first. The
    // comparison further down would then catch pixels kept from that decode.
    const QImage quarterGrey = picture->displayImage();
    EXPECT_EQ(quarterGrey.width(), 10);

    applyJpegOptions(*picture);
    EXPECT_EQ(jpegPicture.options(), kSourceJpegOptions);
    EXPECT_EQ(picture->width(), 40);
    EXPECT_TRUE(samePixels(drawn(*picture), djpeg(jpeg)));

    BitmapPicture bitmap(Bitmap(3, 2));
    applyJpegOptions(bitmap); // not a JPEG: left alone
    EXPECT_EQ(bitmap.width(), 3);
}

TEST(JpegReader, CmykAndYcckDecodeToTheirColours)
{
    const QImage source = sourceImage(48, 40);
    const QString ppm = writeTempFile(QStringLiteral("cmyk-source.ppm"), ppmOf(source));
    const QString magick = ppm + QStringLiteral(".jpg");
    // Needs ImageMagick's convert on the machine. ASSERT stops the test here, as the file read
    // next would not exist.
    ASSERT_EQ(runProgram(QStringLiteral("convert"),
                         {ppm, "-colorspace", "CMYK", "-quality", "95", magick}), 0);
    QFile magickFile(magick);
    ASSERT_TRUE(magickFile.open(QIODevice::ReadOnly));
    // The same picture in four forms: from another program, and from the library with inks stored
    // directly or as YCCK, with and without the Adobe marker. A wrong guess about inverted samples
    // would give a negative, far outside the tolerance below.
    const struct {
        const char *name;
        QByteArray jpeg;
    } cases[] = {
        {"ImageMagick (Adobe YCCK)", magickFile.readAll()},
        {"Adobe CMYK", compressCmyk(source, JCS_CMYK, true)},
        {"Adobe YCCK", compressCmyk(source, JCS_YCCK, true)},
        {"CMYK without Adobe marker", compressCmyk(source, JCS_CMYK, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap pixels = drawn(*readJpegPicture(bytesOf(c.jpeg)));
        ASSERT_EQ(pixels.width(), source.width());
        double total = 0;
        int worst = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb a = pixels.pixel(x, y), b = source.pixel(x, y);
                for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    total += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                }
            }
        // Lossy coding and the trip through CMYK rule out an exact match. The mean runs over 48 *
        // 40 * 3 = 5760 channel values, so their differences may add up to just under 17280, while
        // the second bound catches a single bad spot.
        EXPECT_LT(total / (source.width() * source.height() * 3), 3.0);
        EXPECT_LT(worst, 40);
    }
}

// Ink amounts to RGB, exactly: each colour is (255 - ink) * (255 - black ink)
// / 255, rounded to the nearest. Every ink is a 16 x 16 block of one value
// at quality 100, which JPEG keeps exactly; so does YCCK for inks with
// C = M = Y (its colour difference is then 0).
TEST(JpegReader, CmykAndYcckInksGiveTheirRoundedColours)
{
    struct Ink {
        int c, m, y, k;
        QRgb rgb;
    };
    // For inks 127 64 191 and black 128, red is 128 * 127 / 255 = 63.7, rounded to 64; green is
    // 191 * 127 / 255 = 95.1, so 95; blue is 64 * 127 / 255 = 31.9, so 32. Cutting off instead of
    // rounding would give 63 and 31.
    const std::vector<Ink> colours = {
        {0, 0, 0, 0, qRgb(255, 255, 255)},      {255, 255, 255, 0, qRgb(0, 0, 0)},
        {0, 0, 0, 255, qRgb(0, 0, 0)},          {127, 64, 191, 0, qRgb(128, 191, 64)},
        {127, 64, 191, 128, qRgb(64, 95, 32)},  {200, 30, 100, 60, qRgb(42, 172, 119)},
        {1, 254, 77, 200, qRgb(55, 0, 38)},
    };
    const std::vector<Ink> greys = {
        {127, 127, 127, 0, qRgb(128, 128, 128)}, {0, 0, 0, 100, qRgb(155, 155, 155)},
        {200, 200, 200, 30, qRgb(49, 49, 49)},   {0, 0, 0, 0, qRgb(255, 255, 255)},
        {10, 10, 10, 250, qRgb(5, 5, 5)},        {64, 64, 64, 128, qRgb(95, 95, 95)},
    };
    // The input samples are CMYK in all three cases; stored selects what the library writes to the
    // file. inks is a reference, so the two vectors must outlive this table.
    const struct {
        const char *name;
        J_COLOR_SPACE stored;
        bool adobe; // inverted samples, as Adobe writes them
        const std::vector<Ink> &inks;
    } cases[] = {
        {"Adobe CMYK", JCS_CMYK, true, colours},
        {"plain CMYK", JCS_CMYK, false, colours},
        {"Adobe YCCK", JCS_YCCK, true, greys},
    };
    // A multiple of JPEG's 8 x 8 transform block, so no block mixes two inks and each holds one
    // flat value.
    constexpr int kBlock = 16;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int width = kBlock * int(c.inks.size());
        const QByteArray jpeg = testsupport::compressJpeg(
            width, kBlock, 4, JCS_CMYK, 100,
            [&](jpeg_compress_struct &s) {
                // The order matters: jpeg_set_colorspace also sets write_Adobe_marker, and it
                // turns it on for CMYK and YCCK. Set earlier, the flag would be overwritten and
                // the plain case would carry the marker.
                jpeg_set_colorspace(&s, c.stored);
                s.write_Adobe_marker = c.adobe ? TRUE : FALSE;
            },
            [&](int, JSAMPLE *row) {
                for (int x = 0; x < width; ++x) {
                    const Ink &ink = c.inks[std::size_t(x / kBlock)];
                    // With the Adobe marker an ink of 200 is stored as 55, without it as 200. Both
                    // must decode to the same colour.
                    const int amounts[4] = {ink.c, ink.m, ink.y, ink.k};
                    for (int i = 0; i < 4; ++i)
                        row[4 * x + i] = JSAMPLE(c.adobe ? 255 - amounts[i] : amounts[i]);
                }
            });
        const Bitmap pixels = drawn(*readJpegPicture(bytesOf(jpeg)));
        ASSERT_EQ(pixels.width(), width);
        for (std::size_t i = 0; i < c.inks.size(); ++i) {
            const Ink &ink = c.inks[i];
            int wrong = 0;
            // Keeps the last wrong colour for the message; the count tells whether the whole block
            // is off or part of it.
            QRgb seen = ink.rgb;
            for (int y = 0; y < kBlock; ++y)
                for (int x = int(i) * kBlock; x < int(i + 1) * kBlock; ++x)
                    if (pixels.pixel(x, y) != (ink.rgb | 0xff000000u)) {
                        seen = pixels.pixel(x, y);
                        ++wrong;
                    }
            EXPECT_EQ(wrong, 0) << "ink " << ink.c << " " << ink.m << " " << ink.y << " " << ink.k << " gave "
                                << qRed(seen) << " " << qGreen(seen) << " " << qBlue(seen);
        }
    }
}

// libjpeg quantizes CMYK output in one pass, with a CMYK colour map.
TEST(JpegReader, CmykPaletteMapsItsColoursThroughCmyk)
{
    for (const bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "Adobe" : "plain");
        const QByteArray cmyk = compressCmyk(sourceImage(48, 40), JCS_CMYK, adobe);
        std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(cmyk));
        const Bitmap full = drawn(*picture);
        // Default options with full colour turned off. The full-colour drawing was taken before,
        // as the baseline for the distance measured below.
        JpegOptions palette;
        palette.fullColour = false;
        dynamic_cast<JpegPicture &>(*picture).setOptions(palette);
        const Bitmap reduced = drawn(*picture);
        QSet<QRgb> colours;
        double total = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const QRgb a = full.pixel(x, y), b = reduced.pixel(x, y);
                colours.insert(b);
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        // An upper bound, not an exact count: entries of the CMYK map may become the same RGB
        // colour, and the picture need not use them all.
        EXPECT_LE(colours.size(), 256);
        EXPECT_LT(total / (full.width() * full.height() * 3), 40.0) << "dithered, but near the colours";
    }
}

TEST(JpegReader, HeadersTheDecoderRefusesFailAtLoad)
{
    const QByteArray good = cjpeg(sourceImage(16, 16), {});
    // Offsets from the frame marker: 2 bytes of marker, 2 of length, then precision at +4, height
    // at +5, width at +7 and the component count at +9. The patches and cuts below rely on this
    // layout.
    const qsizetype sof = markerOffset(good, kSof0);
    ASSERT_GT(sof, 0);
    // Overwrites as many bytes as it is given, so the file keeps its length and later segments
    // stay where they were.
    const auto patched = [&](qsizetype at, const QByteArray &bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Three components make a frame segment of 2 + 8 + 3 * 3 = 19 bytes, so sof + 19 + 10 cuts ten
    // bytes into what follows. Claiming five components needs a length of 23 where the file says
    // 17, hence the length error. Byte strings get explicit sizes because a zero byte would
    // otherwise end them.
    const struct {
        const char *name;
        QByteArray data;
        int code;
    } cases[] = {
        {"empty", QByteArray(), JERR_INPUT_EMPTY},
        {"not a JPEG", QByteArray("GIF89a........"), JERR_NO_SOI},
        {"only the start marker", good.left(2), JERR_NO_IMAGE},
        {"cut in the quantization tables", good.left(sof - 30), JERR_NO_IMAGE},
        {"cut in the Huffman tables", good.left(sof + 19 + 10), JERR_BAD_HUFF_TABLE},
        {"cut before the first scan", good.left(markerOffset(good, kSos)), JERR_SOF_NO_SOS},
        {"12-bit samples", patched(sof + 4, QByteArray("\x0C", 1)), JERR_BAD_PRECISION},
        {"lossless", patched(sof + 1, QByteArray("\xC3", 1)), JERR_SOF_UNSUPPORTED},
        {"zero width", patched(sof + 7, QByteArray("\x00\x00", 2)), JERR_EMPTY_IMAGE},
        {"five components", patched(sof + 9, QByteArray("\x05", 1)), JERR_BAD_LENGTH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { readJpegPicture(bytesOf(c.data)); }), jpegError(c.code));
    }
}

TEST(JpegReader, GigapixelFrameFailsAtLoadBeforeDecoding)
{
    QByteArray jpeg = cjpeg(sourceImage(16, 16), {});
    const qsizetype sof = markerOffset(jpeg, kSof0);
    // Height and width, high byte first: 0xFD * 256 + 0xE8 = 253 * 256 + 232 = 65000. The product,
    // 4,225,000,000 pixels, does not fit a signed 32-bit integer, so the size check has to
    // multiply in a wider type.
    jpeg.replace(sof + 5, 4, QByteArray("\xFD\xE8\xFD\xE8", 4)); // 65000 x 65000
    const QString message = failureOf([&] { readJpegPicture(bytesOf(jpeg)); });
    EXPECT_NE(message.indexOf(QStringLiteral("65000 x 65000")), -1) << message.toStdString();
}

TEST(JpegReader, DataCutShortDrawsWithTheDecodersFilling)
{
    const QByteArray full = cjpeg(sourceImage(64, 64), {});
    const qsizetype scan = markerOffset(full, kSos);
    // Keeps the headers and half of the bytes from the scan marker on, so loading finds a full
    // header and the loss shows up in the pixels.
    const QByteArray cut = full.left(scan + (full.size() - scan) / 2);
    QByteArray corrupt = full;
    // Forty bytes in is past the scan header, which takes 14 bytes for three components. The
    // filler holds no 0xFF, so it damages coded data without adding a marker.
    for (qsizetype i = scan + 40; i < scan + 60; ++i)
        corrupt[i] = char(0x5A);
    for (const QByteArray &jpeg : {cut, corrupt, cjpeg(sourceImage(64, 64), {"-progressive"}).chopped(300)}) {
        std::unique_ptr<Picture> picture;
        ASSERT_NO_THROW(picture = readJpegPicture(bytesOf(jpeg)));
        Bitmap pixels;
        ASSERT_NO_THROW(pixels = drawn(*picture));
        EXPECT_TRUE(samePixels(pixels, djpeg(jpeg)));
        EXPECT_FALSE(picture->displayImage().isNull());
    }
}

TEST(JpegReader, ImageDataTheDecoderRefusesFailsWhenDrawn)
{
    // A later scan of a progressive file with Ss > Se.
    QByteArray jpeg = cjpeg(sourceImage(32, 32), {"-progressive"});
    // The third scan. Loading must not depend on it, so the error has to surface at drawing.
    const qsizetype sos = markerOffset(jpeg, kSos, 2);
    ASSERT_GT(sos, 0);
    const int components = uchar(jpeg[sos + 4]);
    // A scan header is marker (2), length (2), component count (1), two bytes per component, then
    // Ss and Se. With one component Ss lies at sos + 7.
    const qsizetype spectral = sos + 5 + 2 * components;
    jpeg[spectral] = char(9);
    jpeg[spectral + 1] = char(3);

    std::unique_ptr<Picture> picture;
    ASSERT_NO_THROW(picture = readJpegPicture(bytesOf(jpeg)));
    Bitmap target(picture->width(), picture->height());
    // A known colour, so that a partly painted target would be noticed after the failure.
    target.fill(qRgb(1, 2, 3));
    EXPECT_EQ(failureOf([&] { picture->drawOnto(target); }), jpegError(JERR_BAD_PROGRESSION));
    EXPECT_EQ(target.pixel(5, 5), qRgb(1, 2, 3)) << "a refused decode paints nothing";
    EXPECT_TRUE(picture->displayImage().isNull());
    EXPECT_EQ(failureOf([&] { picture->drawOnto(target); }), jpegError(JERR_BAD_PROGRESSION))
        << "the failure stays";
}

TEST(JpegReader, EndlessScansFailCleanly)
{
    const QByteArray full = cjpeg(sourceImage(16, 16), {"-progressive"});
    const qsizetype lastScan = markerOffset(full, kSos, 9);
    ASSERT_GT(lastScan, 0) << "libjpeg's progressive script has ten scans";
    const qsizetype eoi = full.lastIndexOf("\xFF\xD9");
    // The last scan with its header, up to the end marker. Repeats carry no tables and rely on
    // those defined earlier in the file.
    const QByteArray scan = full.mid(lastScan, eoi - lastScan);
    const auto withRepeats = [&](int repeats) {
        QByteArray b = full.left(eoi);
        for (int i = 0; i < repeats; ++i)
            b.append(scan);
        return b.append("\xFF\xD9", 2);
    };
    // Loading must accept the file although it holds 20010 scans; the limit applies when it is
    // drawn.
    std::unique_ptr<Picture> many = readJpegPicture(bytesOf(withRepeats(20000)));
    Bitmap target(16, 16);
    EXPECT_EQ(failureOf([&] { many->drawOnto(target); }), QStringLiteral("JPEG data has more than 1000 scans"));

    // 10 + 900 = 910 scans stay under the limit of 1000, so the file must decode just as djpeg
    // decodes it.
    const QByteArray some = withRepeats(900);
    EXPECT_TRUE(samePixels(drawn(*readJpegPicture(bytesOf(some))), djpeg(some)))
        << "repeated scans are warnings only";
}

// Each scan is charged the blocks it covers before it is decoded: 2^27 blocks
// in all are 512 scans of a 4096 x 4096 grey frame (2^18 blocks each).
TEST(JpegReader, ScansAreChargedTheirBlocksUntilTheWorkLimit)
{
    constexpr std::int64_t kScanBlocks = 512 * 512;
    // 511 AC scans and the DC scan make 512, exactly 2^27 blocks, which is still allowed. 999 make
    // 1000 scans, not more than the scan limit, so the work limit is what stops them. The scan
    // that crosses it is counted too, hence 513.
    const struct {
        int acScans;
        const char *failure; // nullptr: decodes
        std::int64_t counted; // the scans' blocks the decode began
    } cases[] = {
        {511, nullptr, 512 * kScanBlocks},
        {999, "JPEG data needs too much work to decode (513 scans of 4096 x 4096 pixels)", 513 * kScanBlocks},
    };
    for (const auto &c : cases) {
        const QByteArray jpeg = hostile::progressiveJpegWithEmptyScans(4096, 4096, 1, c.acScans);
        // So small a file shows that its length says little about the work it asks for.
        ASSERT_LT(jpeg.size(), 12000);
        std::unique_ptr<Picture> picture;
        ASSERT_NO_THROW(picture = readJpegPicture(bytesOf(jpeg)));
        QImage image;
        // Passed by pointer, so the count can still be read after decodeJpeg has thrown.
        JpegDecodeWork work;
        const QString failure = failureOf([&] { image = decodeJpeg(bytesOf(jpeg), kSourceJpegOptions, &work); });
        EXPECT_EQ(work.scanBlocks, c.counted);
        if (c.failure) {
            EXPECT_EQ(failure, c.failure);
        } else {
            // The text failureOf gives when nothing was thrown. ASSERT, because the pixel check
            // below needs a decoded image.
            ASSERT_EQ(failure, "(no failure)");
            EXPECT_EQ(image.pixel(4095, 4095), qRgb(128, 128, 128)) << "no coefficients: mid grey";
        }
    }
}

// The scans are counted from the file's markers before the library decodes
// any, so a file over the work limit costs no decoding; what the library
// refuses on its way there it still refuses, with its own message.
TEST(JpegReader, ScansCountedAheadLeaveTheLibraryItsOwnRefusals)
{
    // With 1000 scans both files are also over the work limit. The checks therefore settle which
    // failure comes first: the library's refusal at the eleventh scan.
    QByteArray badComponent = hostile::progressiveJpegWithEmptyScans(4096, 4096, 1, 999);
    const qsizetype tenth = markerOffset(badComponent, kSos, 10);
    ASSERT_GT(tenth, 0);
    // The first component's id lies at +5, behind marker, length and component count.
    badComponent[tenth + 5] = char(9); // a component the frame does not have
    QByteArray secondFrame = hostile::progressiveJpegWithEmptyScans(4096, 4096, 1, 999);
    const qsizetype sof = markerOffset(secondFrame, 0xC2);
    // The length is stored high byte first and counts itself but not the marker, so the segment
    // ends at sof + 2 + length.
    const qsizetype frameEnd = sof + 2 + (uchar(secondFrame[sof + 2]) << 8 | uchar(secondFrame[sof + 3]));
    secondFrame.insert(markerOffset(secondFrame, kSos, 10), secondFrame.mid(sof, frameEnd - sof));
    const struct {
        const char *name;
        QByteArray jpeg;
        int code;
    } cases[] = {
        {"scan of no component of the frame", badComponent, JERR_BAD_COMPONENT_ID},
        {"second frame among the scans", secondFrame, JERR_SOF_DUPLICATE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JpegDecodeWork work;
        EXPECT_EQ(failureOf([&] { decodeJpeg(bytesOf(c.jpeg), kSourceJpegOptions, &work); }), jpegError(c.code));
        EXPECT_EQ(work.scanBlocks, 10 * 512 * 512) << "the ten scans before it were decoded";
    }
}

TEST(JpegReader, CoefficientsBeyondTheMemoryLimitSaySo)
{
    // Four components at the pixel limit keep 2 GiB of coefficients.
    const QByteArray jpeg = hostile::progressiveCmykJpeg(16384, 16384);
    std::unique_ptr<Picture> picture;
    ASSERT_NO_THROW(picture = readJpegPicture(bytesOf(jpeg)));
    // Each component has 2048 * 2048 = 2^22 blocks of 64 coefficients at 2 bytes, or 512 MiB; four
    // of them make the 2048 MiB in the message. Loading succeeds, as the coefficients are needed
    // for decoding alone.
    EXPECT_EQ(failureOf([&] { decodeJpeg(bytesOf(jpeg), kSourceJpegOptions); }),
              "JPEG data needs more memory to decode than the decoder may use (2048 MiB for 16384 x 16384 pixels)");
}

TEST(JpegReader, DrawingPaintsAtTheOriginAndLeavesTheRest)
{
    const QByteArray jpeg = cjpeg(sourceImage(20, 10), {});
    const std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(jpeg));
    const QImage reference = djpeg(jpeg);

    // Larger than the picture on both axes: (20, 9) is the first column to its right and (5, 10)
    // the first row below it, and both must keep the fill.
    Bitmap larger(30, 15);
    larger.fill(qRgb(9, 8, 7));
    picture->drawOnto(larger);
    EXPECT_EQ(larger.pixel(19, 9), reference.pixel(19, 9));
    EXPECT_EQ(larger.pixel(20, 9), qRgb(9, 8, 7));
    EXPECT_EQ(larger.pixel(5, 10), qRgb(9, 8, 7));

    // Smaller on both axes: the drawing must be clipped to the target, not scaled, so its last
    // pixel equals the same pixel of the reference.
    Bitmap smaller(7, 4);
    picture->drawOnto(smaller);
    EXPECT_EQ(smaller.pixel(6, 3), reference.pixel(6, 3));

    // A target of the picture's size may share the pixels; writing to it
    // must not change the picture.
    Bitmap same(20, 10);
    picture->drawOnto(same);
    // setPixel and fill are two separate ways to write, and both must detach from shared pixels
    // first. The drawing and the display image are then checked for traces of either.
    same.setPixel(0, 0, qRgb(1, 1, 1));
    same.fill(qRgb(0, 0, 0));
    EXPECT_TRUE(samePixels(drawn(*picture), reference));
    EXPECT_EQ(picture->displayImage().pixel(0, 0), reference.pixel(0, 0));
}

TEST(JpegReader, SettingsTheLibraryCannotDoFailWhenDrawn)
{
    const QByteArray cmyk = compressCmyk(sourceImage(16, 16), JCS_CMYK, true);
    std::unique_ptr<Picture> picture = readJpegPicture(bytesOf(cmyk));
    auto &jpeg = dynamic_cast<JpegPicture &>(*picture);
    JpegOptions grey;
    grey.grey = true;
    Bitmap target(16, 16);
    jpeg.setOptions(grey);
    // The library has no conversion from CMYK to grey. setOptions accepts the setting all the
    // same, and the refusal comes with the decode.
    EXPECT_EQ(failureOf([&] { picture->drawOnto(target); }), jpegError(JERR_CONVERSION_NOTIMPL));
    applyJpegOptions(*picture);
    EXPECT_NO_THROW(picture->drawOnto(target)) << "new settings drop the old failure";
}

} // namespace
