#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Small files that ask a reader for much work, written byte by byte from the
// formats' definitions. The tests check that each ends within its budget;
// the hostile-input benchmark replays them.
namespace hostile {

// A progressive JPEG of `width` x `height` pixels with `components` (1 or 3)
// full-resolution components: a DC scan, then `acScans` AC scans of the first
// component, none of them holding any entropy data.
QByteArray progressiveJpegWithEmptyScans(int width, int height, int components, int acScans);

// A progressive JPEG frame of `width` x `height` with four full-resolution
// components and a DC scan without data: its coefficients need 8 bytes a pixel.
QByteArray progressiveCmykJpeg(int width, int height);

// An icon whose one entry is a 1-bit DIB of `width` x `height` pixels with
// its AND mask: the colour rows alternate black and white stripes, the mask
// makes the left half of every row transparent.
QByteArray oneBitIcon(int width, int height);

// Metafiles on a `side`-pixel square: one polygon whose `points` zig-zag
// between its top and bottom edge, so every row crosses every edge; the same
// points as a polyline drawn with a geometric pen `penWidth` pixels wide.
QByteArray emfZigZagPolygon(int points, int side);
QByteArray wmfCrossingPolygon(int edges, int side);
QByteArray emfWidePolyline(int points, int side, int penWidth);
// `records` ExtTextOutW records of `glyphs` glyphs each, `pixels` high, all
// at one place.
QByteArray emfGlyphRuns(int glyphs, int pixels, int records, int side);
// A page of ordinary text: `lines` ExtTextOutW records of `glyphs` glyphs
// each, `pixels` high, one under the other.
QByteArray emfTextPage(int lines, int glyphs, int pixels, int side);
// A page of ordinary drawing on a `side`-pixel square (at least 200):
// `shapes` small filled polygons, thin and 3-pixel polylines, rectangles and
// ellipses spread over it, then `lines` lines of text of 80 glyphs, 12 pixels
// high.
QByteArray emfShapesAndTextPage(int shapes, int lines, int side);
// Clip storms: small rectangles excluded all over the picture, then a fill
// of the whole picture (`fills` of them for the WMF).
QByteArray emfExcludeClipStorm(int records, int side);
QByteArray wmfClipStorm(int excludes, int fills, int side);
// Ordinary small pages on a `side`-pixel square: a filled polygon, a
// rectangle drawn with a clip rectangle excluded and, in the EMF, a line of
// text: what a tiny picture of each kind costs, its process's floor.
QByteArray emfSmallPage(int side);
QByteArray wmfSmallPage(int side);
// What each record of a paint storm does: fills of the whole square with a
// solid, a DIB pattern or a hatched brush, or XOR-ed (R2_XORPEN); block
// transfers of a 2 x 2 bitmap stretched over it, plain or through a world
// transform turned by 30 degrees (scaled up to cover the square), as
// StretchDIBits, AlphaBlend with a constant alpha of one half, StretchBlt
// with SRCINVERT and TransparentBlt; and StretchDIBits of a bitmap of the
// square's size, pixel for pixel.
enum class EmfPaint {
    SolidFill,
    PatternFill,
    HatchFill,
    XorFill,
    CopiedDiBits,
    StretchDiBits,
    TurnedStretchDiBits,
    AlphaBlend,
    TurnedAlphaBlend,
    XorBlit,
    TurnedXorBlit,
    TransparentBlit,
};
// `count` such records on a `side`-pixel square.
QByteArray emfPaintStorm(EmfPaint paint, int count, int side);

// An enhanced metafile with no records but this frame (hundredths of a mm).
QByteArray emfWithFrame(int left, int top, int right, int bottom);

// A PNG whose IHDR claims `width` x `height` 8-bit RGB pixels, and whose
// one IDAT is a zlib stream of `zeroBytes` zeros: a few kilobytes that
// inflate a thousandfold.
QByteArray pngZlibBomb(std::uint32_t width, std::uint32_t height, int zeroBytes);
// A classic little-endian TIFF of `width` x `height` 8-bit grey pixels: in
// one strip, or in `tileSide` tiles; the strip or tile offsets and byte
// counts lie past the end of the file, which holds only the directory.
QByteArray tiffHeaderOnly(std::uint32_t width, std::uint32_t height, std::uint32_t tileSide = 0);
// An ordinary small file of each: `side` x `side` 8-bit grey pixels in one
// strip after the directory; an 8-bit RGB PNG of black pixels (the rows of
// pngZlibBomb, exactly as many as the picture has).
QByteArray smallTiff(std::uint32_t side);
QByteArray smallPng(std::uint32_t side);

struct HostileCase {
    QString name;
    const char *extension;
    std::function<QByteArray()> bytes; // made when asked for
    // What loading and drawing it ends with: this message, or (empty) a
    // picture, drawn in part where a budget stopped it.
    QString failure = {};
    // Memory a reader may rightly hold besides the picture: a progressive
    // JPEG's coefficients, 2 bytes a sample.
    std::int64_t decoderBytes = 0;
};

// The hostile files, at the sizes the benchmark replays (`fullSize`) or at
// sizes that keep the tests quick where the size is what costs.
std::vector<HostileCase> hostileCases(bool fullSize);

} // namespace hostile
