#pragma once
// The picture the benchmarks work on.

#include "core/bitmap.h"

namespace bench {

// Every pixel differs from its neighbours, so no shortcut sees flat colour.
inline Bitmap patternBitmap(int width, int height)
{
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y) {
        QRgb *row = b.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return b;
}

} // namespace bench
