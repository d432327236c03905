#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// PNG, TIFF and WebP files written by libpng, libtiff and libwebp from
// samples a test gives, at any bit depth and layout the readers take.
namespace testsupport {

// One pixel's samples as 8-bit values in the file's order (colour samples,
// then alpha); a palette index as it is. Written at a depth below 8 bits as
// v * (2^bits - 1) / 255 (the test gives values that divide evenly); at 16
// bits as 257 v plus an offset of -127 ... 127 that varies from pixel to
// pixel, so that only a rounding reduction gives v back.
using PixelSamples = std::array<int, 5>;
using SamplesAt = std::function<PixelSamples(int x, int y)>;

// The 16-bit sample written for the 8-bit value `v` at (x, y), sample `s`.
int sample16(int v, int x, int y, int s);

struct PngLayout {
    int colourType = 2; // PNG_COLOR_TYPE_*
    int bits = 8;
    bool interlaced = false;
    std::vector<QRgb> palette;   // for a palette, with its alpha in tRNS when any is below 255
    std::vector<int> transparent; // a grey or RGB colour (8-bit values) given in tRNS
};
QByteArray pngFile(int width, int height, const PngLayout &layout, const SamplesAt &samples);

struct TiffLayout {
    int photometric = 2; // PHOTOMETRIC_*
    int bits = 8;
    int samplesPerPixel = 3;
    int extraSample = -1; // EXTRASAMPLE_* of the sample after the colour ones; -1 for none
    bool separatePlanes = false;
    int tileSide = 0;     // 0 for strips
    int rowsPerStrip = 0; // 0 for libtiff's default
    int compression = 1;  // COMPRESSION_*
    int predictor = 1;
    std::vector<QRgb> palette; // 2^bits entries, written as 16-bit values
    int extraPages = 0;   // pages after the first, of other pixels
    int orientation = 0;  // ORIENTATION_*; 0: not written
};
QByteArray tiffFile(int width, int height, const TiffLayout &layout, const SamplesAt &samples);

// The patterns the raster tests fill their files with: an alpha that runs
// through every value over a few rows; grey values a depth of `bits` holds
// exactly; red, green and blue that vary apart, with alphaAt; `entries`
// distinct colours, with alpha values of their own when `withAlpha`.
int alphaAt(int x, int y);
int greyAt(int x, int y, int bits);
PixelSamples rgbaAt(int x, int y);
std::vector<QRgb> paletteOf(int entries, bool withAlpha);

// Where the 12-byte entry of `tag` in the first directory of a
// little-endian TIFF file (as tiffFile writes them) starts; nothing when it
// has none.
std::optional<qsizetype> tiffEntryAt(const QByteArray &tiff, std::uint16_t tag);

// `image` (ARGB32, straight alpha) as a WebP file: lossless, or lossy at
// `quality`.
QByteArray webpFile(const QImage &image, bool lossless, float quality = 90);

// The frames (ARGB32, straight alpha, all of one size) as a lossless WebP
// animation, 100 ms each.
QByteArray webpAnimation(const std::vector<QImage> &frames);

// An animation of one frame, `frame` (ARGB32, straight alpha) as a WebP
// file (lossless, or lossy at 90), at `offset` (both even) on a canvas of
// `canvasWidth` x `canvasHeight`, assembled by libwebp's muxer; its header
// claims whatever canvas is asked for up to WebP's 2^24 a side.
QByteArray webpFrameOnCanvas(const QImage &frame, bool lossless, QPoint offset, int canvasWidth, int canvasHeight);

} // namespace testsupport
