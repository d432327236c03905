#pragma once

#include <QImage>
#include <QRgb>

#include <cmath>
#include <functional>

// What the raster readers should make of a pixel, worked out in floating
// point, apart from the readers' integer arithmetic.
namespace testsupport {

// A straight colour sample with alpha `a` drawn onto white.
inline int overWhite(int c, int a)
{
    return int(std::lround(c * a / 255.0 + 255 - a));
}

inline QRgb rgbOverWhite(int r, int g, int b, int a)
{
    return qRgb(overWhite(r, a), overWhite(g, a), overWhite(b, a));
}

// A plain CMYK ink amount pair (255 full ink) as one RGB component.
inline int inkToRgb(int ink, int k)
{
    return int(std::lround((255 - ink) * (255 - k) / 255.0));
}

// A `width` x `height` RGB32 picture whose pixel (x, y) is `at(x, y)`.
inline QImage pictureOf(int width, int height, const std::function<QRgb(int x, int y)> &at)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, at(x, y));
    return image;
}

} // namespace testsupport
