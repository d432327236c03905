#include "support/jpeg_band_attempts.h"

#include "core/worker_pool.h"
#include "support/test_support.h"

namespace testsupport {

JpegAttempt decodedJpeg(const QByteArray &jpeg, int width, int height, const JpegDecodeSplit &split,
                        std::span<const PixelRect> regions)
{
    JpegAttempt a;
    a.image = QImage(width, height, QImage::Format_RGB32);
    a.image.fill(kUnwrittenJpegPixel);
    a.failure = failureOf([&] {
        if (regions.empty())
            decodeJpegInto(bytesOf(jpeg), kSourceJpegOptions, a.image, &a.work, nullptr, split);
        else
            decodeJpegRegionsInto(bytesOf(jpeg), kSourceJpegOptions, regions, a.image, &a.work, nullptr, split);
    });
    return a;
}

JpegAttempt oneBandJpeg(const QByteArray &jpeg, int width, int height)
{
    static WorkerPool one(1);
    return decodedJpeg(jpeg, width, height, {&one, {0}});
}

bool samePixels(const QImage &a, const QImage &b, const PixelRect &r)
{
    const PixelRect in = r.clippedTo(wholePicture(a.width(), a.height()));
    for (int y = in.top; y < in.bottom; ++y)
        for (int x = in.left; x < in.right; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

} // namespace testsupport
