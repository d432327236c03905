#pragma once

#include <QRgb>
#include <QtGlobal>

namespace sweep {

// Raw pixel access, taken once on the calling thread (a non-const QImage
// scan line access may detach, which is not safe from several threads).
// base is null for an empty bitmap.
struct SourcePixels {
    const QRgb *base = nullptr;
    qsizetype stride = 0; // in pixels
    int width = 0;
    int height = 0;
};

struct TargetPixels {
    QRgb *base = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
};

} // namespace sweep
