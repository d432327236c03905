#pragma once

#include "app/core/bitmap.h"

#include <QByteArray>
#include <QString>

// The bitmap as a Windows BMP file: 14-byte file header, 40-byte information
// header, 24 bits per pixel, rows bottom-up padded to 4 bytes.
QByteArray encodeBmp24(const Bitmap &bitmap);

// Writes encodeBmp24(bitmap) to `path` through a temporary file in the same
// folder that replaces the old file only when complete. Raises
// "Cannot create file %s" or "Stream write error"; on failure the old file is
// unchanged and no temporary file is left.
void saveBitmapFile(const QString &path, const Bitmap &bitmap);
