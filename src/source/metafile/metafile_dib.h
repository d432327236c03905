#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <span>

// Device-independent bitmaps embedded in metafile records, decoded through
// the checked DIB code that BMP files use. A DIB that does not decode gives a
// null image: the record that carries it is then skipped, as GDI skips it.
//
// `budget` is what is left of the pixels one playback may decode; a DIB
// larger than what is left is not decoded, so that a small file with many
// records claiming huge compressed bitmaps cannot make playback hang.
inline constexpr std::int64_t kMaxPlaybackDibPixels = std::int64_t(1) << 28;

struct MetafileDib {
    QImage image;          // RGB32, or ARGB32 when the alpha is kept
    bool bottomUp = true;  // rows stored bottom-up (a positive height)
};

// `info` is the BITMAPINFO (header, masks and colour table) and `bits` the
// pixel data, two ranges of one EMF record. `keepAlpha` keeps a 32-bit DIB's
// alpha (AlphaBlend); GDI's other operations ignore it.
MetafileDib decodeMetafileDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                              std::int64_t &budget, bool keepAlpha = false);

// A packed DIB (WMF records): the BITMAPINFO directly followed by the pixels.
MetafileDib decodePackedMetafileDib(std::span<const std::uint8_t> dib, std::int64_t &budget);

// The source rectangle of StretchDIBits and SetDIBitsToDevice in the image's
// top-down pixels: their y counts from the bottom row of a bottom-up DIB.
// (BitBlt and StretchBlt name their source top-down, like any device.)
QRectF dibBitsSourceRect(const MetafileDib &dib, double x, double y, double width, double height);
