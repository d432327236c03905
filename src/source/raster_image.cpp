#include "source/raster_image.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/image_buffer.h"
#include "core/message_text.h"
#include "source/pixel_conversion.h"

QImage newRasterImage(std::int64_t width, std::int64_t height, bool alpha)
{
    checkPictureSize(width, height);
    QImage image = newImageBuffer(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        throw Failure(outOfMemoryForBitmap(width, height));
    return image;
}

void flattenOntoWhite(QImage &image)
{
    if (image.format() != QImage::Format_ARGB32)
        return;
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            row[x] = qRgb(straightOverWhite(qRed(p), a), straightOverWhite(qGreen(p), a),
                          straightOverWhite(qBlue(p), a));
        }
    }
    // Same layout, every alpha now 255: taken as RGB32 without a copy.
    image.reinterpretAsFormat(QImage::Format_RGB32);
}
