// flatora-extract reads PNG, TIFF and WebP sources in single runs and job
// lists, and writes what the same picture as a BMP gives; what libpng,
// libtiff and libwebp have to say stays off standard error.
#include "extract/bmp_writer.h"
#include "support/raster_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>

namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;
const QStringList kCorners{"5", "3", "50", "6", "48", "35", "4", "30"};

class ExtractFormatsCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        pattern_ = testsupport::patternBitmap(kWidth, kHeight);
        saveBitmapFile(path("source.bmp"), pattern_);
    }

    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    testsupport::ProgramRun run(const QStringList &arguments) const
    {
        testsupport::ProgramSetup setup;
        setup.folder = dir_.path();
        return testsupport::runProgramCapturing(QStringLiteral(FLATORA_BINARY_DIR "/src/app/flatora-extract"),
                                                arguments, setup);
    }

    testsupport::PixelSamples samples(int x, int y) const
    {
        const QRgb p = pattern_.pixel(x, y);
        return {qRed(p), qGreen(p), qBlue(p)};
    }

    QTemporaryDir dir_;
    Bitmap pattern_;
};

TEST_F(ExtractFormatsCommandTest, SingleRunsAndJobListsGiveWhatTheBmpGives)
{
    const auto at = [this](int x, int y) { return samples(x, y); };
    write("source.png", testsupport::pngFile(kWidth, kHeight, {}, at));
    testsupport::TiffLayout tiled;
    tiled.bits = 16;
    tiled.tileSide = 16;
    tiled.compression = COMPRESSION_LZW;
    const QByteArray tiff = testsupport::tiffFile(kWidth, kHeight, tiled, at);
    write("source.TIF", tiff);
    write("source.webp", testsupport::webpFile(pattern_.image(), true));
    write("cut.tiff", tiff.left(tiff.size() - 30));

    const testsupport::ProgramRun fromBmp = run(QStringList{"source.bmp", "from-bmp.bmp"} + kCorners);
    ASSERT_EQ(fromBmp.code, 0) << fromBmp.err;
    for (const char *source : {"source.png", "source.TIF", "source.webp"}) {
        SCOPED_TRACE(source);
        const testsupport::ProgramRun single = run(QStringList{source, "single.bmp"} + kCorners);
        EXPECT_EQ(single.code, 0);
        EXPECT_EQ(single.out, fromBmp.out);
        EXPECT_EQ(single.err, "");
        EXPECT_EQ(read("single.bmp"), read("from-bmp.bmp"));
    }

    write("jobs.txt", "free source.bmp jobs-bmp.png 5 3 50 6 48 35 4 30\n"
                      "free source.png jobs-png.png 5 3 50 6 48 35 4 30\n"
                      "free source.TIF jobs-tif.png 5 3 50 6 48 35 4 30\n"
                      "free source.webp jobs-webp.png 5 3 50 6 48 35 4 30\n"
                      "rect cut.tiff jobs-cut.png 0 0 10 10\n");
    const testsupport::ProgramRun jobs = run({"--jobs", "jobs.txt", "--ordered"});
    EXPECT_EQ(jobs.code, 1);
    EXPECT_EQ(jobs.err, "jobs.txt:5: TIFF image is cut short.\n");
    const QByteArray reference = read("jobs-bmp.png");
    ASSERT_FALSE(reference.isEmpty());
    for (const char *output : {"jobs-png.png", "jobs-tif.png", "jobs-webp.png"})
        EXPECT_EQ(read(output), reference) << output;
    EXPECT_FALSE(QFile::exists(path("jobs-cut.png")));
}

// Sets the tag of the first directory entry with `tag` to `replacement`.
void retag(QByteArray &tiff, std::uint16_t tag, std::uint16_t replacement)
{
    if (const std::optional<qsizetype> at = testsupport::tiffEntryAt(tiff, tag))
        std::memcpy(tiff.data() + *at, &replacement, 2);
}

TEST_F(ExtractFormatsCommandTest, TheLibrariesWriteNothingOnStandardError)
{
    const auto at = [this](int x, int y) { return samples(x, y); };
    // libtiff warns of an unknown tag out of order, and of no photometric
    // interpretation; libpng of an ancillary chunk whose CRC is wrong.
    QByteArray warnedTiff = testsupport::tiffFile(kWidth, kHeight, {}, at);
    retag(warnedTiff, TIFFTAG_PHOTOMETRIC, 65000);
    write("warned.tif", warnedTiff);
    const QByteArray png = testsupport::pngFile(kWidth, kHeight, {}, at);
    QByteArray text("\0\0\0\x04tEXtabcd\0\0\0\0", 16);
    write("warned.png", png.left(33) + text + png.mid(33));
    for (const char *source : {"warned.tif", "warned.png"}) {
        SCOPED_TRACE(source);
        const testsupport::ProgramRun warned = run(QStringList{source, "warned.bmp"} + kCorners);
        EXPECT_EQ(warned.code, 0);
        EXPECT_EQ(warned.err, "");
    }
    EXPECT_EQ(read("warned.bmp"), [&] {
        run(QStringList{"source.bmp", "expected.bmp"} + kCorners);
        return read("expected.bmp");
    }());

    QByteArray badCrc = png;
    badCrc[29] = char(badCrc[29] ^ 1);
    write("bad.png", badCrc);
    testsupport::TiffLayout lzw;
    lzw.compression = COMPRESSION_LZW;
    QByteArray badLzw = testsupport::tiffFile(kWidth, kHeight, lzw, at);
    badLzw[8] = char(0xff);
    badLzw[9] = char(0xff);
    write("bad.tiff", badLzw);
    write("bad.webp", QByteArray("RIFF\x20\0\0\0WEBPVP8 \x14\0\0\0", 20) + QByteArray(20, '\x55'));
    const struct {
        const char *source;
        const char *message;
    } failures[] = {
        {"bad.png", "PNG image is not valid (IHDR: CRC error)\n"},
        {"bad.tiff", nullptr},
        {"bad.webp", "WebP image is not valid.\n"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.source);
        const testsupport::ProgramRun failed = run(QStringList{f.source, "failed.bmp"} + kCorners);
        EXPECT_EQ(failed.code, 1);
        if (f.message)
            EXPECT_EQ(failed.err, f.message);
        else {
            EXPECT_EQ(failed.err.rfind("TIFF image is not valid (", 0), 0u) << failed.err;
            EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
        }
        EXPECT_FALSE(QFile::exists(path("failed.bmp")));
    }
}

} // namespace
