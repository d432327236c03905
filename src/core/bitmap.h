#pragma once

#include <QImage>
#include <QRgb>

#include <climits>
#include <cstdint>

// Largest picture any reader, the resampler or a resize will allocate:
// a quarter of a gigapixel (1 GiB at 4 bytes a pixel).
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 28;
// Widest picture: QImage holds no row of 32-bit pixels whose size in bits
// does not fit an int (a limit of the row, not of memory).
inline constexpr std::int64_t kMaxBitmapWidth = (std::int64_t(INT_MAX) - 31) / 32;

// A working bitmap: settable width and height, per-pixel read and write and a
// drawing surface. Pixels are 0xffRRGGBB (QImage::Format_RGB32), so QPainter
// draws on it and the views show it without conversion.
//
// Width and height are set one at a time, each on its own:
// a resize keeps the overlapping pixels aligned at the top-left corner and
// fills the added area with white; a width or height of 0 leaves it empty.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height); // white
    explicit Bitmap(QImage image); // converted to Format_RGB32

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return image_.isNull(); }

    // Fail with a Failure (and change nothing) when the new size is negative
    // while the other is not 0, or is beyond the limits of checkPictureSize.
    void setWidth(int width);
    void setHeight(int height);
    void setSize(int width, int height); // width first, then height

    // Outside the bitmap: black on read, ignored on write.
    QRgb pixel(int x, int y) const;
    void setPixel(int x, int y, QRgb colour);

    void fill(QRgb colour);

    // Null when empty. The non-const access detaches a shared copy first.
    const QImage &image() const { return image_; }
    QImage &image() { return image_; }

    // Direct row access for the hot loops; the bitmap must not be empty.
    const QRgb *scanLine(int y) const { return reinterpret_cast<const QRgb *>(image_.constScanLine(y)); }
    QRgb *scanLine(int y) { return reinterpret_cast<QRgb *>(image_.scanLine(y)); }
    qsizetype stride() const { return image_.bytesPerLine() / 4; }

    bool operator==(const Bitmap &other) const;

private:
    void resize(int width, int height);

    int width_ = 0;
    int height_ = 0;
    QImage image_;
};

// Fails with a message naming the size and the limit when width x height
// pixels (both > 0) exceed kMaxBitmapPixels or the width kMaxBitmapWidth.
// `what` names the picture ("Picture", "Texture").
void checkPictureSize(std::int64_t width, std::int64_t height, const char *what = "Picture");
// The pixel count alone, for sizes that are only computed with (file layouts).
void checkPixelCount(std::int64_t width, std::int64_t height, const char *what = "Picture");
