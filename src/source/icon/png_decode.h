#pragma once

#include <QByteArray>
#include <QImage>

// The picture of a PNG file of `width` x `height` pixels, decoded by libpng
// at 8 bits a channel: RGB32, or ARGB32 where the file has alpha or a
// transparent colour. A null image for a file of another size or one libpng
// refuses, which it does without a word on standard error.
QImage decodePng(const QByteArray &png, int width, int height);
