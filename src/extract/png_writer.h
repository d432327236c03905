#pragma once

#include "core/bitmap.h"

#include <QString>

#include <cstdint>
#include <optional>

// Compression levels of the PNG writer: zlib's, 0 (stored) to 9 (smallest).
inline constexpr int kMinPngLevel = 0;
inline constexpr int kMaxPngLevel = 9;
inline constexpr int kDefaultPngLevel = 6;

// Writes the bitmap as a lossless 8-bit RGB PNG (no alpha, no colour table)
// at zlib compression `level`, compressed whole into memory first (at most
// pngBufferBound() bytes) and then saved as saveBitmapFile() saves, with its
// messages: "There is no texture to save" for an empty bitmap, "Cannot
// create file %s", "Stream write error". With `dpi` (dots per inch, up to
// 10^6) the file records that density in its pHYs chunk.
void savePngFile(const QString &path, const Bitmap &bitmap, int level = kDefaultPngLevel,
                 std::optional<double> dpi = std::nullopt);

// The most memory the compressed file of a width x height texture takes.
std::uint64_t pngBufferBound(std::int64_t width, std::int64_t height);
