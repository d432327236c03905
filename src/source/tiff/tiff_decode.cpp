#include "source/tiff/tiff_decode.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "source/jpeg/exif_orientation.h"
#include "source/pixel_conversion.h"
#include "source/raster_image.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kTiffNotValid[] = "TIFF image is not valid";
constexpr char kTiffCutShort[] = "TIFF image is cut short";
// Largest single allocation libtiff may make for its own tables and buffers:
// a strip's compressed bytes, at most the largest file the loader reads.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t(1) << 30;
// The pixels of all tiles may be this many times the picture's, or this
// many in all for a small picture.
constexpr std::uint64_t kMaxTileCoverageFactor = 4;
constexpr std::uint64_t kMaxTileCoverageFloor = std::uint64_t(1) << 20;

// The file as libtiff reads it, the first message it gave, and whether it
// asked for bytes past the end.
struct TiffSource {
    std::span<const std::uint8_t> data;
    std::uint64_t position = 0;
    bool pastEnd = false;
    std::array<char, 256> message{};
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *s = static_cast<TiffSource *>(handle);
    if (size <= 0)
        return 0;
    const std::uint64_t left = s->position < s->data.size() ? s->data.size() - s->position : 0;
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(size), left);
    if (count < std::uint64_t(size))
        s->pastEnd = true;
    if (count == 0)
        return 0;
    std::memcpy(buffer, s->data.data() + s->position, count);
    s->position += count;
    return tmsize_t(count);
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *s = static_cast<TiffSource *>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->data.size() : 0;
    if (offset > UINT64_MAX - base)
        return toff_t(-1);
    s->position = base + offset;
    return s->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<TiffSource *>(handle)->data.size();
}

// libtiff's messages are kept for the failure, never written out.
int onError(TIFF *, void *user, const char *, const char *format, va_list arguments)
{
    auto *s = static_cast<TiffSource *>(user);
    if (s->message[0] == 0)
        std::vsnprintf(s->message.data(), s->message.size(), format, arguments);
    return 1;
}

int onWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle openTiff(TiffSource &source)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        throw Failure("Out of memory for reading a TIFF image");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &source);
    // "O": strip and tile offsets are read as they are needed, so that a
    // count refused below costs nothing. "m": every read goes through
    // readProc, which sees a file that ends early wherever libtiff meets it.
    TIFF *tif = TIFFClientOpenExt("TIFF", "rmO", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tif);
}

[[noreturn]] void failWith(const TiffSource &source)
{
    if (source.pastEnd)
        throw Failure(kTiffCutShort);
    if (source.message[0] == 0)
        throw Failure(kTiffNotValid);
    throw Failure(QStringLiteral("%1 (%2)").arg(kTiffNotValid, QString::fromUtf8(source.message.data())));
}

template <typename T>
T field(TIFF *tif, ttag_t tag, T fallback)
{
    T value = fallback;
    return TIFFGetFieldDefaulted(tif, tag, &value) ? value : fallback;
}

// The page's Orientation; libtiff refuses values outside 1 to 8 when it
// reads the directory.
int orientationOf(TIFF *tif)
{
    const int orientation = field<std::uint16_t>(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation
                                                                                    : ORIENTATION_TOPLEFT;
}

enum class Colour { MinIsWhite, MinIsBlack, Rgb, Palette, Cmyk };

// How the samples of a page become pixels, where this reader converts them
// itself; the slots are the samples it uses, at most four.
struct Layout {
    Colour colour = Colour::MinIsBlack;
    int bits = 8;
    int samplesPerPixel = 1;
    int usedSamples = 1;   // colour samples and the alpha sample, when one is used
    bool alpha = false;
    bool premultiplied = false;
    bool separatePlanes = false;
    std::array<std::vector<std::uint8_t>, 3> palette; // 8-bit entries
};

std::optional<Colour> colourOf(int photometric, int samples, int compression, TIFF *tif)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
        return Colour::MinIsWhite;
    case PHOTOMETRIC_MINISBLACK:
        return Colour::MinIsBlack;
    case PHOTOMETRIC_RGB:
        return Colour::Rgb;
    case PHOTOMETRIC_PALETTE:
        return Colour::Palette;
    case PHOTOMETRIC_SEPARATED:
        if (field<std::uint16_t>(tif, TIFFTAG_INKSET, INKSET_CMYK) == INKSET_CMYK && samples >= 4)
            return Colour::Cmyk;
        return std::nullopt;
    case PHOTOMETRIC_YCBCR:
        // libjpeg converts JPEG-compressed YCbCr to RGB itself.
        if (compression == COMPRESSION_JPEG && TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            return Colour::Rgb;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

int colourSamples(Colour colour)
{
    switch (colour) {
    case Colour::Rgb:
        return 3;
    case Colour::Cmyk:
        return 4;
    default:
        return 1;
    }
}

// The layout when this reader converts the page itself; nothing for what
// only libtiff's RGBA interface reads.
std::optional<Layout> layoutOf(TIFF *tif)
{
    if (field<std::uint16_t>(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT)
        return std::nullopt;
    Layout layout;
    layout.bits = field<std::uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
    layout.samplesPerPixel = field<std::uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    std::uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    const std::optional<Colour> colour =
        colourOf(photometric, layout.samplesPerPixel, field<std::uint16_t>(tif, TIFFTAG_COMPRESSION, 1), tif);
    if (!colour)
        return std::nullopt;
    layout.colour = *colour;
    if (!(layout.bits == 1 || layout.bits == 2 || layout.bits == 4 || layout.bits == 8 || layout.bits == 16) ||
        (layout.colour == Colour::Palette && layout.bits > 8))
        return std::nullopt;
    const int colours = colourSamples(layout.colour);
    if (layout.samplesPerPixel < colours)
        throw Failure(kTiffNotValid);
    layout.usedSamples = colours;
    std::uint16_t extraCount = 0;
    const std::uint16_t *extras = nullptr;
    if (colours < 4 && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount > 0 &&
        layout.samplesPerPixel > colours &&
        (extras[0] == EXTRASAMPLE_ASSOCALPHA || extras[0] == EXTRASAMPLE_UNASSALPHA)) {
        layout.alpha = true;
        layout.premultiplied = extras[0] == EXTRASAMPLE_ASSOCALPHA;
        layout.usedSamples = colours + 1;
    }
    layout.separatePlanes =
        field<std::uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE &&
        layout.samplesPerPixel > 1;
    if (layout.colour == Colour::Palette) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            throw Failure(QStringLiteral("%1 (no colour map)").arg(kTiffNotValid));
        const std::size_t entries = std::size_t(1) << layout.bits;
        // Some writers store 8-bit entries; a map whose every entry is below
        // 256 is taken so.
        const bool eightBit = std::all_of(red, red + entries, [](std::uint16_t v) { return v < 256; }) &&
                              std::all_of(green, green + entries, [](std::uint16_t v) { return v < 256; }) &&
                              std::all_of(blue, blue + entries, [](std::uint16_t v) { return v < 256; });
        const std::uint16_t *maps[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c) {
            layout.palette[c].resize(entries);
            for (std::size_t i = 0; i < entries; ++i)
                layout.palette[c][i] = std::uint8_t(eightBit ? maps[c][i] : scale16To8(maps[c][i]));
        }
    }
    return layout;
}

// Sample `index` of a row of packed samples.
std::uint32_t sampleAt(const std::uint8_t *row, std::size_t index, int bits)
{
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2); // libtiff gives 16-bit samples in native order
        return v;
    }
    default: {
        const std::size_t bit = index * std::size_t(bits);
        return std::uint32_t(row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
    }
    }
}

// Stores the samples of `count` pixels of one row of one plane into their
// slots: byte s of each 32-bit pixel holds used sample s, scaled to 8 bits
// (a palette index as it is).
void storeSamples(const Layout &layout, int plane, const std::uint8_t *row, std::uint32_t count, std::uint32_t *out)
{
    const int step = layout.separatePlanes ? 1 : layout.samplesPerPixel;
    const int first = layout.separatePlanes ? plane : 0;
    const int last = layout.separatePlanes ? plane + 1 : layout.usedSamples;
    for (int s = first; s < last; ++s) {
        const int slot = 8 * s;
        const std::uint32_t keep = ~(std::uint32_t(0xff) << slot);
        const int offset = layout.separatePlanes ? 0 : s;
        for (std::uint32_t x = 0; x < count; ++x) {
            const std::uint32_t raw = sampleAt(row, std::size_t(x) * step + offset, layout.bits);
            const std::uint32_t v = layout.colour == Colour::Palette && s == 0 ? raw : scaleSampleTo8(raw, layout.bits);
            out[x] = (out[x] & keep) | v << slot;
        }
    }
}

QRgb pixelFromSlots(const Layout &layout, std::uint32_t packed)
{
    const int v0 = packed & 0xff, v1 = (packed >> 8) & 0xff, v2 = (packed >> 16) & 0xff, v3 = int(packed >> 24);
    int r = 0, g = 0, b = 0, a = 255;
    switch (layout.colour) {
    case Colour::MinIsWhite:
        r = g = b = 255 - v0;
        a = v1;
        break;
    case Colour::MinIsBlack:
        r = g = b = v0;
        a = v1;
        break;
    case Colour::Palette:
        r = layout.palette[0][std::size_t(v0)];
        g = layout.palette[1][std::size_t(v0)];
        b = layout.palette[2][std::size_t(v0)];
        a = v1;
        break;
    case Colour::Rgb:
        r = v0, g = v1, b = v2;
        a = v3;
        break;
    case Colour::Cmyk:
        return cmykPixel(v0, v1, v2, v3, false);
    }
    if (!layout.alpha)
        return qRgb(r, g, b);
    if (layout.premultiplied)
        return qRgb(premultipliedOverWhite(r, a), premultipliedOverWhite(g, a), premultipliedOverWhite(b, a));
    return qRgb(straightOverWhite(r, a), straightOverWhite(g, a), straightOverWhite(b, a));
}

int planesToRead(const Layout &layout)
{
    return layout.separatePlanes ? layout.usedSamples : 1;
}

void readStrips(TIFF *tif, const Layout &layout, TiffSource &source, QImage &image)
{
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes <= 0)
        failWith(source);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    const std::uint32_t width = std::uint32_t(image.width());
    for (int plane = 0; plane < planesToRead(layout); ++plane)
        for (int y = 0; y < image.height(); ++y) {
            if (TIFFReadScanline(tif, row.data(), std::uint32_t(y), std::uint16_t(plane)) < 0)
                failWith(source);
            storeSamples(layout, plane, row.data(), width, reinterpret_cast<std::uint32_t *>(image.scanLine(y)));
        }
}

void readTiles(TIFF *tif, const Layout &layout, TiffSource &source, QImage &image)
{
    const std::uint32_t tileWidth = field<std::uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
    const std::uint32_t tileHeight = field<std::uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tif);
    if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileRowBytes <= 0)
        failWith(source);
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
    const std::uint32_t width = std::uint32_t(image.width()), height = std::uint32_t(image.height());
    for (int plane = 0; plane < planesToRead(layout); ++plane)
        for (std::uint32_t top = 0; top < height; top += tileHeight)
            for (std::uint32_t left = 0; left < width; left += tileWidth) {
                if (TIFFReadTile(tif, tile.data(), left, top, 0, std::uint16_t(plane)) < 0)
                    failWith(source);
                const std::uint32_t columns = std::min(tileWidth, width - left);
                const std::uint32_t rows = std::min(tileHeight, height - top);
                for (std::uint32_t y = 0; y < rows; ++y)
                    storeSamples(layout, plane, tile.data() + std::size_t(y) * std::size_t(tileRowBytes), columns,
                                 reinterpret_cast<std::uint32_t *>(image.scanLine(int(top + y))) + left);
            }
}

// The tiles' pixels, the picture's padded out to whole tiles, are what
// decoding them costs: at most four times the picture (a tile one pixel
// short of two in each direction), or kMaxTileCoverageFloor for small ones.
void checkTiles(TIFF *tif, std::uint64_t width, std::uint64_t height)
{
    const std::uint64_t tileWidth = field<std::uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
    const std::uint64_t tileHeight = field<std::uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
    if (tileWidth == 0 || tileHeight == 0)
        throw Failure(QStringLiteral("%1 (tiles of %2 x %3 pixels)").arg(kTiffNotValid).arg(tileWidth).arg(tileHeight));
    // Both factors are below 2^32 and at least the picture's sides.
    const std::uint64_t coveredWidth = (width + tileWidth - 1) / tileWidth * tileWidth;
    const std::uint64_t coveredHeight = (height + tileHeight - 1) / tileHeight * tileHeight;
    const std::uint64_t allowed = std::max(kMaxTileCoverageFactor * width * height, kMaxTileCoverageFloor);
    if (coveredWidth > allowed / coveredHeight)
        throw Failure(QStringLiteral("%1 (tiles of %2 x %3 pixels for a picture of %4 x %5)")
                          .arg(kTiffNotValid)
                          .arg(tileWidth)
                          .arg(tileHeight)
                          .arg(width)
                          .arg(height));
}

// Every strip or tile lies within the data; a file cut short is refused
// before anything is decoded.
void checkChunks(TIFF *tif, TiffSource &source, std::uint32_t chunks)
{
    for (std::uint32_t i = 0; i < chunks; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &failed);
        const std::uint64_t bytes = failed ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &failed);
        if (failed)
            failWith(source);
        if (offset > source.data.size() || bytes > source.data.size() - offset)
            throw Failure(kTiffCutShort);
    }
}

// What libtiff's RGBA interface reads: premultiplied ABGR rows, top first,
// as stored. Asked for the page's own `orientation`, libtiff flips nothing;
// the caller turns the picture as it turns every other.
void readThroughRgba(TIFF *tif, TiffSource &source, QImage &image, int orientation)
{
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif, reason))
        throw Failure(QStringLiteral("%1 (%2)").arg(kTiffNotValid, QString::fromUtf8(reason)));
    auto *pixels = reinterpret_cast<std::uint32_t *>(image.bits());
    if (!TIFFReadRGBAImageOriented(tif, std::uint32_t(image.width()), std::uint32_t(image.height()), pixels,
                                   orientation, 1)) // stop at the first strip or tile it cannot read
        failWith(source);
    const std::size_t count = std::size_t(image.width()) * std::size_t(image.height());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        const int a = int(TIFFGetA(p));
        pixels[i] = qRgb(premultipliedOverWhite(int(TIFFGetR(p)), a), premultipliedOverWhite(int(TIFFGetG(p)), a),
                         premultipliedOverWhite(int(TIFFGetB(p)), a));
    }
}

} // namespace

QImage decodeTiff(std::span<const std::uint8_t> data)
{
    TiffSource source{data};
    const TiffHandle tif = openTiff(source);
    if (!tif)
        failWith(source);
    const std::uint32_t width = field<std::uint32_t>(tif.get(), TIFFTAG_IMAGEWIDTH, 0);
    const std::uint32_t height = field<std::uint32_t>(tif.get(), TIFFTAG_IMAGELENGTH, 0);
    if (width == 0 || height == 0)
        throw Failure(QStringLiteral("%1 (a picture of %2 x %3 pixels)").arg(kTiffNotValid).arg(width).arg(height));
    checkPictureSize(width, height);
    const bool tiled = TIFFIsTiled(tif.get()) != 0;
    const std::uint32_t chunks = tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
    if (chunks > kMaxTiffChunks)
        throw Failure(QStringLiteral("TIFF image has %1 %2 (at most %3)")
                          .arg(chunks)
                          .arg(tiled ? "tiles" : "strips")
                          .arg(kMaxTiffChunks));
    if (chunks == 0)
        failWith(source);
    if (tiled)
        checkTiles(tif.get(), width, height);
    checkChunks(tif.get(), source, chunks);

    const std::optional<Layout> layout = layoutOf(tif.get());
    const int orientation = orientationOf(tif.get());
    QImage image = newRasterImage(width, height, false);
    if (!layout)
        readThroughRgba(tif.get(), source, image, orientation);
    else {
        if (tiled)
            readTiles(tif.get(), *layout, source, image);
        else
            readStrips(tif.get(), *layout, source, image);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
            for (std::uint32_t x = 0; x < width; ++x)
                row[x] = pixelFromSlots(*layout, row[x]);
        }
    }
    if (orientation == kUprightOrientation)
        return image;
    return uprightImage(image, orientation);
}

std::optional<TiffHeader> tiffHeader(std::span<const std::uint8_t> header)
{
    TiffSource source{header};
    const TiffHandle tif = openTiff(source);
    if (!tif)
        return std::nullopt;
    const std::uint32_t width = field<std::uint32_t>(tif.get(), TIFFTAG_IMAGEWIDTH, 0);
    const std::uint32_t height = field<std::uint32_t>(tif.get(), TIFFTAG_IMAGELENGTH, 0);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return std::nullopt;
    const int orientation = orientationOf(tif.get());
    if (swapsSides(orientation))
        return TiffHeader{QSize(int(height), int(width)), orientation};
    return TiffHeader{QSize(int(width), int(height)), orientation};
}
