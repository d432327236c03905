#pragma once

// A JPEG decode as the band tests try it: into an image of a colour no
// decode gives, whole or for some regions, the failure's message and the
// work kept; and the decode in one band they compare it with.

#include "core/pixel_rect.h"
#include "source/jpeg/jpeg_decode.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <span>

namespace testsupport {

// The colour of the pixels no decode wrote.
inline constexpr QRgb kUnwrittenJpegPixel = 0xff123456u;

struct JpegAttempt {
    QImage image;
    QString failure; // failureOf's text
    JpegDecodeWork work;
};

// `jpeg` decoded with `split` into a `width` x `height` RGB32 image filled
// with kUnwrittenJpegPixel: whole, or for `regions` when there are any.
JpegAttempt decodedJpeg(const QByteArray &jpeg, int width, int height, const JpegDecodeSplit &split,
                        std::span<const PixelRect> regions = {});

// The same in one band on one thread: the reference.
JpegAttempt oneBandJpeg(const QByteArray &jpeg, int width, int height);

// Whether `a` and `b` have the same pixels in `r` (clipped to `a`).
bool samePixels(const QImage &a, const QImage &b, const PixelRect &r);

} // namespace testsupport
