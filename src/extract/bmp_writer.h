#pragma once

#include "core/bitmap.h"

#include <QByteArray>
#include <QString>

// The bitmap as a Windows BMP file: 14-byte file header, 40-byte information
// header, 24 bits per pixel, rows bottom-up padded to 4 bytes.
QByteArray encodeBmp24(const Bitmap &bitmap);

// Writes encodeBmp24(bitmap) to `path`. Raises "Cannot create file %s" with
// `path` as given, or "Stream write error" for any write or sync that fails.
// A failure before the first byte of an existing file changes leaves it as
// it was, and no temporary file or new file stays behind. How it writes:
// safe_save.cpp.
void saveBitmapFile(const QString &path, const Bitmap &bitmap);
