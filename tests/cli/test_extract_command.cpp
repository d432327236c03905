/*
 * Runs the extract command on pictures written into a temporary folder, then checks the exit code,
 * the text on both outputs and the pixels of the file produced. The fixture saves a pattern bitmap
 * as the source; a test adds an output name and corner coordinates, runs the command in process
 * with string streams, and reads the result back through Qt. Expected pixels come from the pattern
 * itself or from ResampleQuad, called with the corners the command should have worked out. Two
 * tests start the built program instead, without display variables, and one looks just at the
 * parsed arguments.
 */
#include "cli/extract_command.h"

#include "core/failure.h"
#include "extract/bmp_writer.h"
#include "extract/resample_quad.h"
#include "shell/error_box.h"
#include "source/picture_loader.h"
#include "support/bmp_builder.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests below write coordinates as literals that rely on this size: (150, 110) has to lie inside
// the picture and (169, 129) outside it, so a larger pattern would defeat the check for black.
constexpr int kSourceWidth = 160;
constexpr int kSourceHeight = 120;

using CommandRun = testsupport::ProgramRun;

// Calls the command inside the test process, with strings standing in for both outputs. The result
// has the same type as that of a run of the real executable, so both are checked alike.
CommandRun runCommand(const QStringList &arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    CommandRun run;
    run.code = runExtractCommand(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// A file that cannot be opened reads as empty, so two missing files would compare equal. A
// comparison therefore needs a checked exit code first, or expected bytes that are not empty.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The output decoded by Qt's own BMP reader, so the check does not rest on
// the project's reader.
Bitmap readOutput(const QString &path)
{
    return Bitmap(QImage(path, "BMP"));
}

// Compares sizes and every pixel; reports the first few differences.
::testing::AssertionResult sameBitmap(const Bitmap &actual, const Bitmap &expected)
{
    // The sizes are settled first because the loop below takes its bounds from the expected bitmap
    // and reads the actual one at the same positions.
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "size " << actual.width() << " x " << actual.height() << ", expected "
                                             << expected.width() << " x " << expected.height();
    int wrong = 0;
    auto failure = ::testing::AssertionFailure();
    // The mask leaves the top byte, the alpha, out of the comparison. The counter rises for each
    // differing pixel but the text stops after five: with 7 wrong pixels, 5 are listed and the
    // last line says 7.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if ((actual.pixel(x, y) & 0xffffff) != (expected.pixel(x, y) & 0xffffff) && wrong++ < 5)
                failure << "pixel (" << x << ", " << y << ") is " << std::hex << actual.pixel(x, y) << ", expected "
                        << expected.pixel(x, y) << std::dec << "; ";
    if (wrong)
        return failure << wrong << " pixels differ";
    return ::testing::AssertionSuccess();
}

// Gives the decimal words of a command line, x before y: {10, 20, 110, 70} becomes the four words
// for the presses (10, 20) and (110, 70).
QStringList coordinates(const std::vector<int> &values)
{
    QStringList list;
    for (int v : values)
        list.append(QString::number(v));
    return list;
}

// Little-endian fields, for a metafile written by hand.
class LeBytes {
public:
    // Appends the low 16 bits of the value, low byte first: 0x012D gives 2D 01. A negative value
    // comes out in two's complement, so the font height -40 gives D8 FF.
    LeBytes &u16(int v)
    {
        bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        return *this;
    }
    // The low half goes first, so the bytes of the whole number run from lowest to highest:
    // 0x9AC6CDD7 gives D7 CD C6 9A.
    LeBytes &u32(std::uint32_t v) { return u16(int(v & 0xffff)).u16(int(v >> 16)); }
    // A shorter text is filled up with zeros and a longer one is cut. When the size equals the
    // length, as for "HHHH" with 4, no terminating zero is written.
    LeBytes &text(const char *t, int size) // zero-padded to `size` bytes
    {
        QByteArray field(t);
        field.resize(size, '\0');
        bytes.append(field);
        return *this;
    }
    QByteArray bytes;
};

// A placeable WMF of 200 x 100 pixels at 96 dpi that writes "HHHH" in a
// 40-pixel DejaVu Sans: its pixels need the font database.
QByteArray textMetafile()
{
    // The placeable header: key, handle, the bounds left, top, right and bottom, units per inch,
    // and a reserved field. These 20 bytes are the ten words that the checksum covers.
    LeBytes header;
    header.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(200).u16(100).u16(96).u32(0);
    // The checksum is the exclusive or of the ten words before it, so it has to be worked out
    // before it is appended. The casts to uchar keep bytes from 0x80 up from being extended with
    // sign bits. Here 0xCDD7 ^ 0x9AC6 is 0x5711, and with 200, 100 and 96 it becomes 0x57DD.
    int checksum = 0;
    for (int i = 0; i < header.bytes.size(); i += 2)
        checksum ^= uchar(header.bytes[i]) | uchar(header.bytes[i + 1]) << 8;
    header.u16(checksum);

    // Each record opens with its own length in 16-bit words, that length field included. The font
    // record has 2 words of length, 1 of function, 5 numbers, 4 words of byte fields and 16 words
    // of name: 28. A change to a record's fields must change this number too.
    LeBytes records;
    records.u32(28).u16(0x02FB)                                   // META_CREATEFONTINDIRECT
        .u16(-40).u16(0).u16(0).u16(0).u16(700)                   // height, width, escapement, orientation, weight
        .u16(0).u16(0).u16(0).u16(0)                              // italic .. pitch and family, one byte each
        .text("DejaVu Sans", 32);
    records.u32(4).u16(0x012D).u16(0);                            // META_SELECTOBJECT 0
    // The text length comes before the characters, and y comes before x. Four characters fill two
    // whole words; an odd count would need a padding byte to keep the record on a word boundary.
    records.u32(8).u16(0x0521).u16(4).text("HHHH", 4).u16(20).u16(10); // META_TEXTOUT at (10, 20)
    records.u32(3).u16(0);                                        // META_EOF

    // The file size in words counts the 9 words of the standard header and the records, but not
    // the placeable header in front: 9 + 28 + 4 + 8 + 3 = 52.
    const int words = 9 + int(records.bytes.size()) / 2;
    LeBytes meta;
    // Besides the size, this header states one object, the font, and the length of the longest
    // record, 28 words. That last number has to follow the font record if it changes.
    meta.u16(1).u16(9).u16(0x0300).u32(std::uint32_t(words)).u16(1).u32(28).u16(0);
    return header.bytes + meta.bytes + records.bytes;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder,
// holding just pattern.bmp, and files left by one test cannot affect another.
class ExtractCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to write
        // into a folder that was not created.
        ASSERT_TRUE(dir_.isValid());
        // The bitmap stays in memory beside its saved copy, so expected pixels can be taken from
        // it without reading the source file again.
        pattern_ = testsupport::patternBitmap(kSourceWidth, kSourceHeight);
        sourcePath_ = path("pattern.bmp");
        saveBitmapFile(sourcePath_, pattern_);
    }

    // Builds a name inside the test's folder and creates nothing, so it also serves for files that
    // must stay missing and for subfolders that do not exist.
    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    // The folder's entries, to see that a failed run leaves no file behind.
    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // The folder and what is in it are removed when the fixture object is destroyed.
    QTemporaryDir dir_;
    Bitmap pattern_;
    QString sourcePath_;
};

TEST_F(ExtractCommandTest, RectangleCopiesTheSourcePixelsAndReportsTheWindowCounts)
{
    const QString output = path("rect.bmp");
    const CommandRun run = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 70}));
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    // The line gives one row less than the file holds: 49 is printed for a texture 50 pixels high.
    EXPECT_EQ(run.out, "columns 100 rows 49\n");
    EXPECT_EQ(run.err, "");

    // The expected picture is copied pixel by pixel, without the resampler, so an error there
    // cannot hide in both sides. The far edges are left out: the last pixel comes from (109, 69),
    // not from (110, 70).
    Bitmap expected(100, 50);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 100; ++c)
            expected.setPixel(c, r, pattern_.pixel(10 + c, 20 + r));
    EXPECT_TRUE(sameBitmap(readOutput(output), expected));
}

// Each mode's presses complete to the corners its capture gives; the file
// must hold what the resampler makes of exactly those corners.
TEST_F(ExtractCommandTest, EachModeCompletesItsCornersLikeTheCapture)
{
    struct Case {
        const char *mode; // nullptr: the default
        std::vector<int> presses;
        // The four corners written out by hand, as the mode should complete them from the presses.
        Quad corners;
        // The exact output line, or nullptr where the text is compared just with the resampler's
        // counts.
        const char *line;
    };
    // In "parallel" the fourth corner is first + third - second: (10, 20), (110, 40), (130, 90)
    // give (30, 70). In "vertical" the third press first takes the x of the second, so (95, 90)
    // becomes (100, 90), and the fourth corner is then (10, 70). In "rect" the two presses are
    // opposite corners, and the other two mix their coordinates.
    const Case cases[] = {
        // The same rectangle through every mode: a missing completion rule
        // would leave a corner at (0, 0) and give another texture or a failure.
        {nullptr, {10, 20, 110, 20, 110, 70, 10, 70}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, "columns 100 rows 49\n"},
        {"parallel", {10, 20, 110, 20, 110, 70}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, "columns 100 rows 49\n"},
        {"vertical", {10, 20, 110, 20, 95, 70}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, "columns 100 rows 49\n"},
        {"rect", {110, 70, 10, 20}, {{{110, 70}, {10, 70}, {10, 20}, {110, 20}}}, nullptr},
        {"parallel", {10, 20, 110, 40, 130, 90}, {{{10, 20}, {110, 40}, {130, 90}, {30, 70}}}, "columns 100 rows 49\n"},
        {"vertical", {10, 10, 100, 30, 95, 90}, {{{10, 10}, {100, 30}, {100, 90}, {10, 70}}}, nullptr},
        {"free", {0, 0, 100, 0, 80, 50, 10, 50}, {{{0, 0}, {100, 0}, {80, 50}, {10, 50}}}, nullptr},
        {"free", {10, 0, 90, 0, 100, 50, 0, 50}, {{{10, 0}, {90, 0}, {100, 50}, {0, 50}}}, nullptr},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index << " mode " << (c.mode ? c.mode : "(default)"));
        // A new name for each case, so that a file from an earlier case cannot upset the check
        // that a failed one leaves no output. The trace above reads the index before it is raised
        // here.
        const QString output = path(QStringLiteral("mode%1.bmp").arg(index++));
        QStringList args;
        // This test uses the one-word form of the option, where others pass the mode as a second
        // word. Without a mode no option is given at all, which must act as "free".
        if (c.mode)
            args << QStringLiteral("--mode=%1").arg(QLatin1String(c.mode));
        const CommandRun run = runCommand(args + QStringList{sourcePath_, output} + coordinates(c.presses));

        Bitmap expected;
        ResampleCounts counts;
        // The resampler is called directly on the hand-written corners and decides what to expect.
        // If it throws, the command must fail with the same message and leave no file; otherwise
        // the counts and pixels must agree.
        try {
            counts = ResampleQuad(c.corners, pattern_, expected);
        } catch (const Failure &failure) {
            // The reversed rectangle: its texture refuses the negative size.
            EXPECT_EQ(run.code, kExitFailure);
            EXPECT_EQ(run.err, ErrorBox::displayText(failure.message()).toStdString() + "\n");
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        ASSERT_EQ(run.code, kExitSuccess) << run.err;
        // The command prints two less than the resampler's row count: a count of 51 gives "rows
        // 49", for a texture 50 pixels high.
        EXPECT_EQ(run.out, "columns " + std::to_string(counts.columns) + " rows " + std::to_string(counts.rows - 2) + "\n");
        if (c.line) {
            EXPECT_EQ(run.out, c.line);
        }
        EXPECT_TRUE(sameBitmap(readOutput(output), expected));
    }
}

// The other kinds go through the same loader and are drawn onto a white
// bitmap: what an icon leaves transparent comes out white.
TEST_F(ExtractCommandTest, EveryKindIsDrawnOntoAWhiteBitmapOfItsSize)
{
    // The upper-case extension is deliberate: it must lead to the JPEG reader as well. Since JPEG
    // loses detail, the expected pixels below come from the loaded picture and not from the
    // pattern.
    const QString jpegPath = path("photo.JPG");
    ASSERT_TRUE(pattern_.image().save(jpegPath, "JPG", 90));

    // A 16 x 16 icon, opaque red but for a transparent left half.
    std::vector<QRgb> colours(16 * 16, 0xffff0000u);
    QByteArray pixels;
    // The rows are stored from the bottom up and each pixel as blue, green, red, alpha. The left
    // eight columns get zero in all four bytes.
    for (int y = 15; y >= 0; --y)
        for (int x = 0; x < 16; ++x) {
            const QRgb c = x < 8 ? 0u : colours[std::size_t(y * 16 + x)];
            pixels.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(qAlpha(c)));
        }
    testsupport::DibLayout dib;
    dib.width = 16;
    // An icon's bitmap states twice its height, because the 16 rows of colour are followed by 16
    // rows of mask.
    dib.height = 32;
    dib.bitCount = 32;
    // In the mask a 1 means transparent, so the eight ones on the left agree with the zero alpha
    // of those pixels.
    dib.pixels = pixels + testsupport::andMaskRows(std::vector<const char *>(16, "1111111100000000"), 16);
    const QString iconPath = path("icon.ico");
    {
        // The block ends the life of the file object, which writes out its buffer and closes it
        // before the loader opens the icon.
        QFile file(iconPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        testsupport::IconEntryLayout entry;
        entry.data = testsupport::dibBytes(dib);
        file.write(testsupport::iconFile({entry}));
    }

    for (const QString &source : {sourcePath_, jpegPath, iconPath}) {
        SCOPED_TRACE(source.toStdString());
        // Repeats the expected steps by hand: load, draw onto a new bitmap of the picture's size,
        // resample. The slanted shape fits inside the 16 x 16 icon, the smallest source, and its
        // fourth corner is (1 + 14 - 13, 1 + 12 - 2) = (2, 11).
        const std::unique_ptr<Picture> picture = loadPicture(source);
        Bitmap drawn(picture->width(), picture->height());
        picture->drawOnto(drawn);
        Bitmap expected;
        const ResampleCounts counts = ResampleQuad({{{1, 1}, {13, 2}, {14, 12}, {2, 11}}}, drawn, expected);

        const QString output = path("kind.bmp");
        const CommandRun run = runCommand(QStringList{"--mode", "parallel", source, output} + coordinates({1, 1, 13, 2, 14, 12}));
        ASSERT_EQ(run.code, kExitSuccess) << run.err;
        EXPECT_EQ(run.out, "columns " + std::to_string(counts.columns) + " rows " + std::to_string(counts.rows - 2) + "\n");
        EXPECT_TRUE(sameBitmap(readOutput(output), expected));
    }

    // A JPEG cut short: every pixel, those the data lacks too, as drawn
    // onto the white bitmap.
    const QString cutPath = path("cut.jpg");
    {
        // Keeps the first half of the file's bytes. The picture must still load at its full 160 x
        // 120, since the output of that size is compared with a bitmap made to the loaded
        // picture's size.
        const QByteArray whole = readBytes(jpegPath);
        QFile file(cutPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() / 2));
    }
    {
        const std::unique_ptr<Picture> picture = loadPicture(cutPath);
        Bitmap drawn(picture->width(), picture->height());
        picture->drawOnto(drawn);
        // The rectangle covers the whole picture, so the texture must equal the drawn bitmap pixel
        // for pixel, with no resampling in the expected side.
        const CommandRun cut = runCommand(QStringList{"--mode", "rect", cutPath, path("cut.bmp")}
                                          + coordinates({0, 0, kSourceWidth, kSourceHeight}));
        ASSERT_EQ(cut.code, kExitSuccess) << cut.err;
        EXPECT_TRUE(sameBitmap(readOutput(path("cut.bmp")), drawn));
    }

    // The whole icon is copied one to one, so texture positions are icon positions: x = 3 lies in
    // the transparent half and x = 12 in the red one.
    const CommandRun icon = runCommand(QStringList{"--mode", "rect", iconPath, path("icon.bmp")} + coordinates({0, 0, 16, 16}));
    ASSERT_EQ(icon.code, kExitSuccess) << icon.err;
    const Bitmap texture = readOutput(path("icon.bmp"));
    EXPECT_EQ(texture.pixel(3, 5) & 0xffffff, 0xffffffu) << "transparent: the white start shows";
    EXPECT_EQ(texture.pixel(12, 5) & 0xffffff, 0xff0000u);
}

TEST_F(ExtractCommandTest, CornersOutsideThePictureGiveBlack)
{
    const QString output = path("outside.bmp");
    // The rectangle crosses the picture's lower right corner. Texture pixel (0, 0) comes from
    // (150, 110), still inside, while (19, 19) would come from (169, 129), past the last pixel at
    // (159, 119).
    const CommandRun run = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({150, 110, 170, 130}));
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    const Bitmap texture = readOutput(output);
    ASSERT_EQ(texture.width(), 20);
    ASSERT_EQ(texture.height(), 20);
    EXPECT_EQ(texture.pixel(0, 0) & 0xffffff, pattern_.pixel(150, 110) & 0xffffff);
    EXPECT_EQ(texture.pixel(19, 19) & 0xffffff, 0u);
}

// Every failure prints what the window's error box would show, exits 1 and
// leaves an existing OUTPUT byte for byte.
TEST_F(ExtractCommandTest, FailuresPrintTheErrorBoxTextAndWriteNothing)
{
    const QString notBitmap = testsupport::writeTempFile("not-a-bitmap.bmp", QByteArray(300, 'x'));
    const QString missing = path("missing.bmp");

    // The resampler's own message for a negative texture size.
    const QString negativeSize = testsupport::failureOf([&] {
        Bitmap texture;
        ResampleQuad({{{110, 20}, {10, 20}, {10, 70}, {110, 70}}}, pattern_, texture);
    });
    // Without this check a call that did not fail would put the placeholder text into the table,
    // and the case would then miss its real cause.
    ASSERT_NE(negativeSize, QStringLiteral("(no failure)"));
    // The writer's own message for a texture 0 pixels wide.
    const QString emptyTexture = testsupport::failureOf([&] { saveBitmapFile(path("empty.bmp"), Bitmap()); });
    ASSERT_NE(emptyTexture, QStringLiteral("(no failure)"));
    // The writer has to refuse an empty bitmap before it creates the file.
    ASSERT_FALSE(QFile::exists(path("empty.bmp")));

    struct Case {
        QStringList args; // after the output
        QString source;
        QString message; // as the error box shows it
    };
    // The first five cases have good corners, so the source alone is at fault. Above 16777216,
    // which is 2 to the 24th, a float can no longer hold each whole number, so adding 1 would not
    // move a position. The completed heights need 64 bits: 2000000000 - (-2000000000) is
    // 4000000000, and 2147483647 + 10 - 0 is 2147483657, past the largest 32-bit value.
    const Case cases[] = {
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, path("photo.RLE"), "Unknown picture file extension (.RLE)"},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, path("photo.jpe"), "Unknown picture file extension (.jpe)"},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, path("no_extension"), "Unknown picture file extension (.)"},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, missing, QStringLiteral("Cannot open file %1.").arg(missing)},
        {{"10", "20", "110", "20", "110", "70", "10", "70"}, notBitmap, "Bitmap image is not valid."},
        // y4 = y1 with x4 = x1: 0 / 0 in the first column.
        {{"--mode", "rect", "10", "20", "110", "20"}, sourcePath_, "Invalid floating point operation."},
        // A flat parallelogram with x4 != x1.
        {{"--mode", "parallel", "10", "20", "110", "20", "120", "20"}, sourcePath_, "Floating point division by zero."},
        {{"--mode", "rect", "110", "20", "10", "70"}, sourcePath_, ErrorBox::displayText(negativeSize)},
        // Refused for the QImage row limit and for the floats' exact range,
        // before any memory is taken (no full stop after a ")").
        {{"--mode", "rect", "0", "0", "268435456", "1"}, sourcePath_,
         "Texture of 268435456 x 1 pixels is too large (at most 67108863 pixels wide)"},
        {{"--mode", "rect", "0", "0", "1", "16777218"}, sourcePath_,
         "The marked shape cannot be extracted: its left side of 16777218 pixels is longer than its float "
         "positions can step through one pixel at a time (16777216)"},
        // The completed corner in 64 bits: the real height, not a wrapped one.
        {{"--mode", "vertical", "0", "0", "100", "-2000000000", "100", "2000000000"}, sourcePath_,
         "Texture of 100 x 4000000000 pixels is too large (at most 268435456 pixels)"},
        {{"--mode", "parallel", "0", "0", "1", "-2000000000", "1", "2000000000"}, sourcePath_,
         "Texture of 1 x 4000000000 pixels is too large (at most 268435456 pixels)"},
        {{"--mode", "parallel", "0", "2147483647", "1", "0", "1", "10"}, sourcePath_,
         "The completed corner (0, 2147483657) is beyond the 32-bit range of a corner."},
        // x2 = x1: a texture 0 pixels wide, which is not saved.
        {{"--mode", "rect", "10", "20", "10", "70"}, sourcePath_, ErrorBox::displayText(emptyTexture)},
    };
    const QByteArray oldBytes = "old output, must survive";
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index << ": " << c.args.join(' ').toStdString());
        const QString output = path(QStringLiteral("kept%1.bmp").arg(index++));
        {
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(oldBytes);
        }
        // Listed after the old output is in place, and with hidden files, so a temporary file left
        // behind by the failed run would show up in the comparison below.
        const QStringList before = entries();

        // The options come after the two file names here, which the command accepts.
        const CommandRun run = runCommand(QStringList{c.source, output} + c.args);
        EXPECT_EQ(run.code, kExitFailure);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message.toStdString() + "\n");
        EXPECT_EQ(readBytes(output), oldBytes);
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(ExtractCommandTest, FailedRunCreatesNoOutputFile)
{
    const QString output = path("never.bmp");
    // Equal x values give a texture 0 pixels wide, refused when it is saved; equal y values, in
    // the next run, already fail in the resampler. Neither stage may leave a file.
    const CommandRun zeroWidth = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 10, 70}));
    EXPECT_EQ(zeroWidth.code, kExitFailure);
    const CommandRun flat = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 20}));
    EXPECT_EQ(flat.code, kExitFailure);
    EXPECT_FALSE(QFile::exists(output));
    // The listing also catches a file left under some other name.
    EXPECT_EQ(entries(), QStringList{"pattern.bmp"});
}

TEST_F(ExtractCommandTest, OutputInAMissingFolderCannotBeCreated)
{
    const QString output = path("no/such/folder/out.bmp");
    const CommandRun run = runCommand(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 70}));
    // The arguments themselves are well formed, so this is a failure of the run and not a usage
    // error.
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.err, QStringLiteral("Cannot create file %1.\n").arg(output).toStdString());
    EXPECT_FALSE(QFile::exists(output));
}

TEST_F(ExtractCommandTest, WrongArgumentsAreUsageErrors)
{
    const QString output = path("usage.bmp");
    const QString src = sourcePath_;
    // "free" takes 8 numbers, "parallel" and "vertical" 6, "rect" 4. The numbers 2147483648 and
    // -2147483649 are each one step past the 32-bit range. The blank, the plus sign and the
    // hexadecimal form are refused although 0x6e would equal 110: plain decimal digits with an
    // optional minus are wanted.
    const std::vector<QStringList> cases = {
        {},
        {src},
        {src, output},
        {"--bogus", src, output, "10", "20", "110", "20", "110", "70", "10", "70"},
        {"-x", src, output, "10", "20", "110", "20", "110", "70", "10", "70"},
        {"--mode", "diagonal", src, output, "10", "20", "110", "70"},
        {"--mode=", src, output, "10", "20", "110", "70"},
        {"--mode"},
        {src, output, "10", "20", "110", "70"},                                  // free takes 4 points
        {"--mode", "rect", src, output, "10", "20", "110", "70", "5"},           // odd count
        {"--mode", "rect", src, output, "10", "20", "110", "70", "5", "6"},      // too many
        {"--mode", "parallel", src, output, "10", "20", "110", "70"},            // too few
        {"--mode", "vertical", src, output, "1", "2", "3", "4", "5", "6", "7", "8"},
        {"--mode", "rect", src, output, "10", "20", "110.5", "70"},
        {"--mode", "rect", src, output, "10", "20", "abc", "70"},
        {"--mode", "rect", src, output, "10", "20", "2147483648", "70"},
        {"--mode", "rect", src, output, "10", "20", "-2147483649", "70"},
        {"--mode", "rect", src, output, "10", "20", "", "70"},
        {"--mode", "rect", src, output, "10", "20", " 110", "70"},
        {"--mode", "rect", src, output, "10", "20", "+110", "70"},
        {"--mode", "rect", src, output, "10", "20", "0x6e", "70"},
        {"--mode", "rect", src, output, "10", "20", "110", "70", "--", "--help"}, // "--help" is a coordinate here
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CommandRun run = runCommand(args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.out, "");
        // A reverse search limited to position 0 asks whether the text starts with these words.
        // Usage errors carry the program's name in front, unlike the failures above, whose text
        // stands alone.
        EXPECT_EQ(run.err.rfind("flatora-extract: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: flatora-extract"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(QFile::exists(output));
}

TEST(ExtractArguments, AcceptedForms)
{
    // Both ends of the 32-bit range are accepted, and a word such as "-2147483648" is read as a
    // coordinate although it starts with a dash like an option.
    const ExtractCommand extremes = parseExtractArguments(
        {"--mode", "rect", "a.bmp", "b.bmp", "-2147483648", "2147483647", "0", "-0"});
    ASSERT_EQ(extremes.action, ExtractAction::Extract) << extremes.usageError.toStdString();
    EXPECT_EQ(extremes.request.mode, CaptureMode::RectMode);
    EXPECT_EQ(extremes.request.source, "a.bmp");
    EXPECT_EQ(extremes.request.output, "b.bmp");
    // The request holds the points as marked, two for "rect"; the other corners are not filled in
    // by the parse.
    ASSERT_EQ(extremes.request.presses.size(), 2u);
    EXPECT_EQ(extremes.request.presses[0], (CornerPoint{INT32_MIN, INT32_MAX}));
    EXPECT_EQ(extremes.request.presses[1], (CornerPoint{0, 0}));

    // Options may follow the operands; "--" makes the rest operands, also a
    // source whose name starts with "-"; the last --mode counts.
    const ExtractCommand mixed =
        parseExtractArguments({"--mode=free", "--", "-a.bmp", "b.bmp", "1", "2", "3", "4", "5", "6"});
    // The same operands pass below with "parallel", so the number of points is what is wrong here,
    // and not the name that starts with a dash.
    EXPECT_EQ(mixed.action, ExtractAction::UsageError); // free takes 4 points
    const ExtractCommand late = parseExtractArguments({"a.bmp", "b.bmp", "1", "2", "3", "4", "--mode", "rect"});
    ASSERT_EQ(late.action, ExtractAction::Extract) << late.usageError.toStdString();
    EXPECT_EQ(late.request.mode, CaptureMode::RectMode);
    const ExtractCommand dashed =
        parseExtractArguments({"--mode=free", "--mode=parallel", "--", "-a.bmp", "b.bmp", "1", "2", "3", "4", "5", "6"});
    ASSERT_EQ(dashed.action, ExtractAction::Extract) << dashed.usageError.toStdString();
    EXPECT_EQ(dashed.request.mode, CaptureMode::ParallelQuadMode);
    EXPECT_EQ(dashed.request.source, "-a.bmp");
    EXPECT_EQ(dashed.request.presses[2], (CornerPoint{5, 6}));
}

TEST(ExtractArguments, HelpAndVersion)
{
    // In the last list the operands would not make a valid command, but a request for help wins
    // over the usage error.
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"a.bmp", "--help", "x"}}) {
        const CommandRun run = runCommand(args);
        EXPECT_EQ(run.code, kExitSuccess);
        EXPECT_EQ(run.out.rfind("Usage: flatora-extract [--mode free|parallel|rect|vertical] [--png-level N] SOURCE OUTPUT.bmp|.png", 0), 0u)
            << run.out;
        EXPECT_NE(run.out.find("\n       flatora-extract --jobs FILE|- "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    const CommandRun version = runCommand({"--version"});
    EXPECT_EQ(version.code, kExitSuccess);
    EXPECT_EQ(version.out, "flatora-extract 1.0\n"
                           "Copyright (C) 2026 the Flatora It! authors\n"
                           "License: MIT <https://opensource.org/license/mit>\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");
}

// The real executable, without any display: one line on stdout or one
// message on stderr, and nothing else (no platform chatter).
class ExtractExecutableTest : public ExtractCommandTest {
protected:
    CommandRun runExecutable(const QStringList &arguments)
    {
        // Starts from the test's own environment and takes away what points to a display or names
        // a Qt platform. A platform set for the test run would otherwise reach the program and
        // hide whether it manages by itself.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        testsupport::ProgramSetup setup;
        setup.environment = env;
        // The program is taken from the build folder, so it has to be built before these tests
        // run.
        return testsupport::runProgramCapturing(QStringLiteral(FLATORA_BINARY_DIR "/src/app/flatora-extract"), arguments, setup);
    }
};

TEST_F(ExtractExecutableTest, RunsWithoutADisplay)
{
    const QString output = path("exe.bmp");
    const CommandRun ok = runExecutable(QStringList{"--mode", "rect", sourcePath_, output} + coordinates({10, 20, 110, 70}));
    EXPECT_EQ(ok.code, kExitSuccess);
    EXPECT_EQ(ok.out, "columns 100 rows 49\n");
    EXPECT_EQ(ok.err, "");
    Bitmap expected;
    ResampleQuad({{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, pattern_, expected);
    EXPECT_TRUE(sameBitmap(readOutput(output), expected));

    const CommandRun failed = runExecutable(QStringList{"--mode", "rect", sourcePath_, path("flat.bmp")} + coordinates({10, 20, 110, 20}));
    EXPECT_EQ(failed.code, kExitFailure);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Invalid floating point operation.\n");
    EXPECT_FALSE(QFile::exists(path("flat.bmp")));

    // Qt's own options are the tool's arguments, not Qt's.
    const CommandRun platform = runExecutable({"-platform", "xcb", sourcePath_, output, "1", "2"});
    // With no display to connect to, a program that acted on this option would fail to start
    // instead of ending with a usage error.
    EXPECT_EQ(platform.code, kExitUsage);
    EXPECT_EQ(platform.out, "");

    const CommandRun version = runExecutable({"--version"});
    EXPECT_EQ(version.code, kExitSuccess);
    // The beginning is enough here, as the complete text is compared in the in-process test.
    EXPECT_EQ(version.out.rfind("flatora-extract 1.0\nCopyright (C) 2026 the Flatora It! authors\n", 0), 0u)
        << version.out;
}

// Metafile text needs fonts: the executable's offscreen application has
// them, and draws the same pixels as the windows' application does.
TEST_F(ExtractExecutableTest, DrawsMetafileTextWithoutADisplay)
{
    const QString source = path("text.wmf");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(textMetafile());
    }
    // Both runs share these words and the same corners and differ just in the output name, so any
    // difference in the files comes from where the drawing was done.
    const QStringList args{"--mode", "rect", source};
    const CommandRun exe = runExecutable(args + QStringList{path("exe.bmp"), "0", "0", "200", "100"});
    ASSERT_EQ(exe.code, kExitSuccess) << exe.err;
    EXPECT_EQ(exe.out, "columns 200 rows 99\n");
    EXPECT_EQ(exe.err, "");
    // This run draws with the application of the test program itself, to compare with the one the
    // executable sets up.
    const CommandRun inProcess = runCommand(args + QStringList{path("in.bmp"), "0", "0", "200", "100"});
    ASSERT_EQ(inProcess.code, kExitSuccess) << inProcess.err;

    const Bitmap texture = readOutput(path("exe.bmp"));
    ASSERT_EQ(texture.width(), 200);
    // Counts pixels whose green is below half. The check is needed because two pictures without
    // any text would also be equal byte for byte.
    int dark = 0;
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x)
            dark += qGreen(texture.pixel(x, y)) < 0x80;
    EXPECT_GT(dark, 200) << "the text was drawn";
    EXPECT_EQ(readBytes(path("exe.bmp")), readBytes(path("in.bmp")));
}

} // namespace
