#include "core/bitmap.h"

#include "core/failure.h"
#include "core/image_buffer.h"
#include "core/message_text.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void failTooLarge(std::int64_t width, std::int64_t height, const char *what, const QString &limit)
{
    throw Failure(QStringLiteral("%1 of %2 x %3 pixels is too large (at most %4)")
                      .arg(QString::fromUtf8(what))
                      .arg(width)
                      .arg(height)
                      .arg(limit));
}

} // namespace

void checkPixelCount(std::int64_t width, std::int64_t height, const char *what)
{
    if (width > 0 && height > 0 && width > kMaxBitmapPixels / height) // no overflow for 64-bit sizes
        failTooLarge(width, height, what, QStringLiteral("%1 pixels").arg(kMaxBitmapPixels));
}

void checkPictureSize(std::int64_t width, std::int64_t height, const char *what)
{
    checkPixelCount(width, height, what);
    if (height > 0 && width > kMaxBitmapWidth)
        failTooLarge(width, height, what, QStringLiteral("%1 pixels wide").arg(kMaxBitmapWidth));
}

Bitmap::Bitmap(int width, int height)
{
    setSize(width, height);
}

Bitmap::Bitmap(QImage image)
{
    if (image.isNull())
        return;
    checkPictureSize(image.width(), image.height());
    image_ = image.format() == QImage::Format_RGB32 ? std::move(image)
                                                    : image.convertToFormat(QImage::Format_RGB32);
    width_ = image_.width();
    height_ = image_.height();
}

void Bitmap::setWidth(int width)
{
    resize(width, height_);
}

void Bitmap::setHeight(int height)
{
    resize(width_, height);
}

void Bitmap::setSize(int width, int height)
{
    setWidth(width);
    setHeight(height);
}

void Bitmap::resize(int width, int height)
{
    if ((width < 0 && height != 0) || (height < 0 && width != 0))
        throw Failure(QStringLiteral("Invalid bitmap size %1 x %2: a width or height cannot be negative")
                          .arg(width)
                          .arg(height));
    checkPictureSize(width, height);
    if (width == width_ && height == height_)
        return;

    QImage resized;
    if (width > 0 && height > 0) {
        resized = newImageBuffer(width, height, QImage::Format_RGB32);
        if (resized.isNull())
            throw Failure(outOfMemoryForBitmap(width, height));
        resized.fill(0xffffffffu);
        if (!image_.isNull()) {
            const int w = std::min(width, image_.width());
            const int h = std::min(height, image_.height());
            for (int y = 0; y < h; ++y)
                std::memcpy(resized.scanLine(y), image_.constScanLine(y), size_t(w) * 4);
        }
    }
    image_ = std::move(resized);
    width_ = width;
    height_ = height;
}

QRgb Bitmap::pixel(int x, int y) const
{
    if (image_.isNull() || x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return 0xff000000u;
    return scanLine(y)[x];
}

void Bitmap::setPixel(int x, int y, QRgb colour)
{
    if (image_.isNull() || x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    scanLine(y)[x] = colour | 0xff000000u;
}

void Bitmap::fill(QRgb colour)
{
    if (!image_.isNull())
        image_.fill(colour | 0xff000000u);
}

bool Bitmap::operator==(const Bitmap &other) const
{
    return width_ == other.width_ && height_ == other.height_ && image_ == other.image_;
}
