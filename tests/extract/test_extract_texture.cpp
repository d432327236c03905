#include "extract/extract_texture.h"

#include "source/picture.h"
#include "source/picture_loader.h"
#include "support/jpeg_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

constexpr QRgb kWhite = 0xffffffffu;
const Quad kTilted{{{2, 1}, {30, 3}, {28, 22}, {1, 20}}};

// A picture of `kind` that paints only the left half of what it is drawn
// onto, as an icon's transparency or a metafile's background leave pixels.
class LeftHalfPicture final : public Picture {
public:
    explicit LeftHalfPicture(PictureKind kind) : kind_(kind) {}
    PictureKind kind() const override { return kind_; }
    int width() const override { return 32; }
    int height() const override { return 24; }
    void drawOnto(Bitmap &target) const override
    {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width() / 2; ++x)
                target.setPixel(x, y, qRgb(8 * x, 10 * y, 0x40));
    }
    QImage displayImage() const override { return {}; }

private:
    PictureKind kind_;
};

// What extractTexture() must give: ResampleQuad() of the picture drawn onto
// a white bitmap of its size.
Bitmap sweptFromWhite(const Picture &picture, const Quad &corners, ResampleCounts &counts)
{
    Bitmap source(picture.width(), picture.height());
    picture.drawOnto(source);
    Bitmap texture;
    counts = ResampleQuad(corners, source, texture);
    return texture;
}

TEST(ExtractTexture, PixelsThePictureLeavesUnpaintedAreWhite)
{
    for (const PictureKind kind : {PictureKind::Icon, PictureKind::Metafile, PictureKind::EnhancedMetafile}) {
        SCOPED_TRACE(int(kind));
        const LeftHalfPicture picture(kind);
        Bitmap texture(5, 5);
        texture.fill(0xff102030u); // a former texture shows nowhere
        const ResampleCounts counts = extractTexture(picture, kTilted, {}, texture);
        ResampleCounts expectedCounts;
        EXPECT_EQ(texture, sweptFromWhite(picture, kTilted, expectedCounts));
        EXPECT_EQ(counts.columns, expectedCounts.columns);
        EXPECT_EQ(counts.rows, expectedCounts.rows);
        EXPECT_EQ(texture.pixel(texture.width() - 1, texture.height() / 2), kWhite);
        EXPECT_NE(texture.pixel(0, texture.height() / 2), kWhite);
    }
}

TEST(ExtractTexture, BitmapAndJpegPicturesAreSampledAsTheyDraw)
{
    const Bitmap pattern = testsupport::patternBitmap(32, 24);
    const QByteArray jpeg = testsupport::compressJpeg(32, 24, 3, JCS_RGB, 90, {}, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < 32; ++x) {
            const QRgb p = pattern.pixel(x, y);
            row[3 * x] = JSAMPLE(qRed(p));
            row[3 * x + 1] = JSAMPLE(qGreen(p));
            row[3 * x + 2] = JSAMPLE(qBlue(p));
        }
    });
    const std::unique_ptr<Picture> fromJpeg = loadPicture(testsupport::writeTempFile("extract.jpg", jpeg));
    BitmapPicture fromBitmap(pattern);
    for (const Picture *picture : {static_cast<Picture *>(&fromBitmap), fromJpeg.get()}) {
        SCOPED_TRACE(int(picture->kind()));
        Bitmap texture;
        ExtractOptions options;
        options.threads = 1;
        const ResampleCounts counts = extractTexture(*picture, kTilted, options, texture);
        ResampleCounts expectedCounts;
        EXPECT_EQ(texture, sweptFromWhite(*picture, kTilted, expectedCounts));
        EXPECT_EQ(counts.columns, expectedCounts.columns);
        EXPECT_EQ(counts.rows, expectedCounts.rows);
    }
    // The bitmap's pixels are sampled where they lie and left as they were.
    EXPECT_EQ(*fromBitmap.surface(), pattern);
}

TEST(ExtractTexture, TheMappingsFailureReachesTheCaller)
{
    const Quad flat{{{0, 0}, {40, 0}, {20, 0}, {0, 0}}};
    const Bitmap pattern = testsupport::patternBitmap(8, 8);
    Bitmap texture;
    const QString expected = testsupport::failureOf([&] { ResampleQuad(flat, pattern, texture); });
    ASSERT_NE(expected, QStringLiteral("(no failure)"));
    EXPECT_EQ(testsupport::failureOf([&] { extractTexture(BitmapPicture(pattern), flat, {}, texture); }), expected);
}

} // namespace
