#include "source/bmp/dib_decoder.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/image_buffer.h"
#include "core/message_text.h"
#include "core/worker_pool.h"
#include "source/bmp/dib_rle.h"
#include "source/byte_cursor.h"
#include "source/file_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr QRgb kOpaque = 0xff000000u;

// Uncompressed rows are decoded in bands on the worker pool: for a large
// photo the page faults of the fresh picture and of the mapped file then
// spread over the CPUs too. Each band's rows of a file being loaded are let
// go once decoded, so that its bytes do not sit in memory whole beside the
// picture.
constexpr int kBandRows = 64;
// A thread more for every this many pixels: at about 1.6 ns a pixel that is
// 0.4 ms of work, far above the 10 - 20 us bench_threads measures for
// handing work to a worker.
constexpr std::int64_t kMinPixelsPerThread = std::int64_t(1) << 18;

DibPalette readPalette(std::span<const std::uint8_t> dib, const DibHeader &header, std::uint64_t pixelsOffset,
                       const DibMessages &messages)
{
    DibPalette palette;
    palette.fill(kOpaque);
    const std::uint64_t start = header.tableOffset();
    if (pixelsOffset < start)
        throw Failure(messages.invalid);
    const std::uint64_t room = (pixelsOffset - start) / header.paletteEntryBytes;
    const std::uint64_t entries = std::min<std::uint64_t>(header.paletteEntries, room);
    const auto table = byteSlice(dib, start, entries * header.paletteEntryBytes);
    if (!table)
        throw Failure(messages.truncated);
    const std::uint8_t *p = table->data();
    for (std::uint64_t i = 0; i < entries; ++i, p += header.paletteEntryBytes)
        palette[i] = kOpaque | QRgb(p[2]) << 16 | QRgb(p[1]) << 8 | p[0]; // blue, green, red (, reserved)
    return palette;
}

// One channel of a 16- or 32-bit pixel, widened or narrowed to 8 bits.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask)
    {
        if (mask == 0)
            return;
        shift_ = std::countr_zero(mask);
        bits_ = std::popcount(mask); // the masks are contiguous
        // Narrow channels repeat their bits (5 bits abcde give abcdeabc), so
        // the largest value becomes 255.
        if (bits_ < 8) {
            for (std::uint32_t v = 0; v < (std::uint32_t(1) << bits_); ++v) {
                std::uint32_t wide = 0;
                for (int s = 8 - bits_; s > -bits_; s -= bits_)
                    wide |= s >= 0 ? v << s : v >> -s;
                scale_[v] = std::uint8_t(wide);
            }
        }
    }

    bool present() const { return mask_ != 0; }
    std::uint32_t operator()(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        return bits_ >= 8 ? v >> (bits_ - 8) : scale_[v];
    }

private:
    std::uint32_t mask_;
    int shift_ = 0;
    int bits_ = 0;
    std::array<std::uint8_t, 256> scale_{};
};

class MaskedPixel {
public:
    MaskedPixel(const DibMasks &masks, bool keepAlpha)
        : red_(masks.red), green_(masks.green), blue_(masks.blue), alpha_(keepAlpha ? masks.alpha : 0)
    {
    }
    QRgb operator()(std::uint32_t pixel) const
    {
        const QRgb a = alpha_.present() ? alpha_(pixel) : 0xff;
        return a << 24 | red_(pixel) << 16 | green_(pixel) << 8 | blue_(pixel);
    }

private:
    Channel red_, green_, blue_, alpha_;
};

// Pixels [x0, x1) of a row; `out` is the row's start.
void decodeIndexedRow(const std::uint8_t *src, QRgb *out, int x0, int x1, int bits, const DibPalette &palette)
{
    switch (bits) {
    case 8:
        for (int x = x0; x < x1; ++x)
            out[x] = palette[src[x]];
        break;
    case 4:
        for (int x = x0; x < x1; ++x)
            out[x] = palette[(src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0f];
        break;
    default: // 1
        for (int x = x0; x < x1; ++x)
            out[x] = palette[(src[x / 8] >> (7 - x % 8)) & 1];
        break;
    }
}

// The hot path of a large photo: four pixels from three 32-bit loads.
void decodeBgrRow(const std::uint8_t *src, QRgb *out, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4, src += 12) {
        const std::uint32_t w0 = loadLe32(src);     // b0 g0 r0 b1
        const std::uint32_t w1 = loadLe32(src + 4); // g1 r1 b2 g2
        const std::uint32_t w2 = loadLe32(src + 8); // r2 b3 g3 r3
        out[x] = kOpaque | (w0 & 0xffffff);
        out[x + 1] = kOpaque | w0 >> 24 | (w1 & 0xffff) << 8;
        out[x + 2] = kOpaque | w1 >> 16 | (w2 & 0xff) << 16;
        out[x + 3] = kOpaque | w2 >> 8;
    }
    for (; x < width; ++x, src += 3)
        out[x] = kOpaque | QRgb(src[2]) << 16 | QRgb(src[1]) << 8 | src[0];
}

void decodeBgraRow(const std::uint8_t *src, QRgb *out, int width, bool keepAlpha)
{
    if (keepAlpha) {
        std::memcpy(out, src, std::size_t(width) * 4);
        return;
    }
    for (int x = 0; x < width; ++x, src += 4)
        out[x] = kOpaque | loadLe32(src);
}

bool isDefault888(const DibMasks &m)
{
    return m.red == 0x00ff0000 && m.green == 0x0000ff00 && m.blue == 0x000000ff;
}

// Writers often leave out the last row's padding; the pixels are all there.
void checkRowsPresent(std::span<const std::uint8_t> pixels, const DibHeader &header, const DibMessages &messages)
{
    const std::uint64_t usedLastRow = (std::uint64_t(header.width) * std::uint64_t(header.bitCount) + 7) / 8;
    if (pixels.size() < usedLastRow
        || (pixels.size() - usedLastRow) / header.rowBytes() < std::uint64_t(header.height - 1))
        throw Failure(messages.truncated);
}

// The rows and columns of `part` (inside the picture) of uncompressed pixels.
void decodeUncompressed(std::span<const std::uint8_t> pixels, const DibHeader &header, const DibPalette &palette,
                        const DibDecodeOptions &options, QImage &image, const PixelRect &part)
{
    const std::uint64_t stride = header.rowBytes();
    const int x0 = part.left, x1 = part.right;
    const int width = part.width();
    const int bits = header.bitCount;
    const bool fast32 = bits == 32
                        && (header.compression == DibCompression::None
                            || (isDefault888(header.masks) && header.masks.alpha == 0));
    const bool alphaByte = options.keepAlpha && header.compression == DibCompression::None;
    const MaskedPixel masked(header.masks, options.keepAlpha);
    // Taken once here: QImage's row access is not for several threads.
    uchar *const outBits = image.bits();
    const qsizetype outStride = image.bytesPerLine();
    const std::uint64_t rowsEnd = std::min<std::uint64_t>(pixels.size(), std::uint64_t(header.height) * stride);
    const FileBytes *const file = options.file;
    // The stored rows of the picture's rows top to bottom - 1 (bottom-up files store them the other way).
    const int storedFirst = header.topDown ? part.top : header.height - part.bottom;
    const int storedEnd = header.topDown ? part.bottom : header.height - part.top;

    const auto decodeBand = [&](std::size_t band) {
        const int first = storedFirst + int(band) * kBandRows;
        const int last = std::min(storedEnd, first + kBandRows);
        for (int row = first; row < last; ++row) {
            const std::uint8_t *src = pixels.data() + std::uint64_t(row) * stride;
            auto *out = reinterpret_cast<QRgb *>(outBits + qsizetype(header.topDown ? row : header.height - 1 - row) * outStride);
            if (bits <= 8) {
                decodeIndexedRow(src, out, x0, x1, bits, palette);
            } else if (bits == 24) {
                decodeBgrRow(src + 3 * std::size_t(x0), out + x0, width);
            } else if (fast32) {
                decodeBgraRow(src + 4 * std::size_t(x0), out + x0, width, alphaByte);
            } else if (bits == 32) {
                for (int x = x0; x < x1; ++x)
                    out[x] = masked(loadLe32(src + 4 * std::size_t(x)));
            } else {
                for (int x = x0; x < x1; ++x)
                    out[x] = masked(std::uint32_t(src[2 * x]) | std::uint32_t(src[2 * x + 1]) << 8);
            }
        }
        if (file) // the band's rows of the file are not needed again
            file->release(pixels.subspan(std::size_t(std::uint64_t(first) * stride),
                                         std::size_t(std::min<std::uint64_t>(rowsEnd, std::uint64_t(last) * stride) -
                                                     std::uint64_t(first) * stride)));
    };
    const std::size_t bands = std::size_t((storedEnd - storedFirst + kBandRows - 1) / kBandRows);
    const std::int64_t pixelCount = part.area();
    const int threads = int(std::clamp<std::int64_t>(1 + pixelCount / kMinPixelsPerThread, 1,
                                                     WorkerPool::shared().threadCount()));
    WorkerPool::shared().parallelFor(bands, decodeBand, threads);
    if (file) // and the pages two bands shared
        file->release(pixels.subspan(std::size_t(std::min<std::uint64_t>(rowsEnd, std::uint64_t(storedFirst) * stride)),
                                     std::size_t(std::min<std::uint64_t>(rowsEnd, std::uint64_t(storedEnd) * stride) -
                                                 std::min<std::uint64_t>(rowsEnd, std::uint64_t(storedFirst) * stride))));
}

} // namespace

PreparedDib prepareDib(std::span<const std::uint8_t> dib, const DibHeader &header, std::uint64_t pixelsOffset,
                       const DibDecodeOptions &options)
{
    PreparedDib prepared;
    prepared.palette = readPalette(dib, header, pixelsOffset, options.messages);
    if (pixelsOffset > dib.size())
        throw Failure(options.messages.truncated);
    prepared.pixels = dib.subspan(std::size_t(pixelsOffset));

    checkPictureSize(header.width, header.height);
    prepared.rle = header.runLengthEncoded();
    if (!prepared.rle)
        checkRowsPresent(prepared.pixels, header, options.messages);
    return prepared;
}

void convertDib(const PreparedDib &prepared, const DibHeader &header, const DibDecodeOptions &options, QImage &image,
                const PixelRect &region)
{
    if (prepared.rle) {
        image.fill(kOpaque); // pixels the data skips are black
        decodeDibRle(prepared.pixels, header, prepared.palette, image);
        return;
    }
    const PixelRect part = region.clippedTo(wholePicture(header.width, header.height));
    if (!part.isEmpty())
        decodeUncompressed(prepared.pixels, header, prepared.palette, options, image, part);
}

QImage decodeDib(std::span<const std::uint8_t> dib, const DibHeader &header, std::uint64_t pixelsOffset,
                 const DibDecodeOptions &options)
{
    const PreparedDib prepared = prepareDib(dib, header, pixelsOffset, options);
    QImage image = newImageBuffer(header.width, header.height, options.keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        throw Failure(outOfMemoryForBitmap(header.width, header.height));
    convertDib(prepared, header, options, image, wholePicture(header.width, header.height));
    return image;
}
