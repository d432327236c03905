#pragma once

#include <QRgb>

#include <cstdint>

// Sample conversions the raster readers share, each rounded to the nearest
// 8-bit value.

// a * b / 255, rounded.
inline int multiply255(int a, int b)
{
    const int p = a * b + 128;
    return (p + (p >> 8)) >> 8;
}

// A 16-bit sample reduced to 8 bits: v * 255 / 65535, rounded.
inline int scale16To8(std::uint32_t v)
{
    return int((v * 255 + 32767) / 65535);
}

// A sample of `bits` bits (1 to 16) scaled to 0 ... 255, rounded.
inline int scaleSampleTo8(std::uint32_t v, int bits)
{
    if (bits == 8)
        return int(v);
    if (bits == 16)
        return scale16To8(v);
    const std::uint32_t max = (std::uint32_t(1) << bits) - 1;
    return int((v * 255 + max / 2) / max);
}

// A colour sample with straight alpha `a`, drawn onto white.
inline int straightOverWhite(int c, int a)
{
    return multiply255(c, a) + 255 - a;
}

// A colour sample premultiplied by `a`, drawn onto white (clamped, for
// files whose colour exceeds their alpha).
inline int premultipliedOverWhite(int c, int a)
{
    const int v = c + 255 - a;
    return v > 255 ? 255 : v;
}

// CMYK ink amounts, 255 meaning full ink, as RGB. Adobe's JPEG files store
// them inverted, 255 meaning no ink: `inverted` takes them so.
inline QRgb cmykPixel(int c, int m, int y, int k, bool inverted)
{
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return qRgb(multiply255(c, k), multiply255(m, k), multiply255(y, k));
}
