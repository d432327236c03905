#pragma once

#include "core/bitmap.h"
#include "source/picture_format.h"

#include <QByteArray>
#include <QRgb>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The picture `reader` reads from `bytes`; null, with a test failure that
// gives the reader's message, when it refuses them.
std::unique_ptr<Picture> readAccepted(PictureReader reader, const QByteArray &bytes);

// The pixels of `bitmap`, row by row.
std::vector<QRgb> pixelList(const Bitmap &bitmap);

// Pixels in hexadecimal, for messages.
std::string hexList(const std::vector<QRgb> &pixels);

// Expects `got` to be `want`, showing both when they differ.
void expectPixels(const std::vector<QRgb> &got, const std::vector<QRgb> &want);

} // namespace testsupport
