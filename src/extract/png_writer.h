#pragma once

#include "app/core/bitmap.h"

#include <QString>

// Compression levels of the PNG writer: zlib's, 0 (stored) to 9 (smallest).
inline constexpr int kMinPngLevel = 0;
inline constexpr int kMaxPngLevel = 9;
inline constexpr int kDefaultPngLevel = 6;

// Writes the bitmap as a lossless 8-bit RGB PNG (no alpha, no colour table)
// at zlib compression `level`, through a temporary file in the same folder
// that replaces the old file only when complete. Fails as saveBitmapFile()
// does: "There is no texture to save" for an empty bitmap, "Cannot create
// file %s", "Stream write error"; the old file is then unchanged.
void savePngFile(const QString &path, const Bitmap &bitmap, int level = kDefaultPngLevel);
