#include "extract/bmp24_encoder.h"

#include "core/failure.h"

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>

// Written by hand, not through QImage: every header value is fixed (zero resolution, image size filled in).
namespace {

constexpr std::uint32_t kBytesPerPixel = 3;
constexpr std::int64_t kMaxFileBytes = std::numeric_limits<std::uint32_t>::max();

// A row takes at most 3 * width + 3 bytes, so the rows of any picture within
// the limit take at most 6 * kMaxBitmapPixels bytes.
static_assert(6 * kMaxBitmapPixels <= kMaxFileBytes - kBmpHeadersBytes,
              "every bitmap within the limit must fit the 32-bit file size field");

// Little-endian fields, in the order they are written.
class FieldWriter {
public:
    explicit FieldWriter(std::uint8_t *out) : out_(out) {}

    void bytes(const char (&text)[3])
    {
        *out_++ = std::uint8_t(text[0]);
        *out_++ = std::uint8_t(text[1]);
    }
    void u16(std::uint16_t value)
    {
        for (int i = 0; i < 2; ++i)
            *out_++ = std::uint8_t(value >> (8 * i));
    }
    void u32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            *out_++ = std::uint8_t(value >> (8 * i));
    }
    void i32(std::int32_t value) { u32(std::uint32_t(value)); }

    const std::uint8_t *position() const { return out_; }

private:
    std::uint8_t *out_;
};

void writeHeaders(const Bitmap &bitmap, const Bmp24Layout &layout, std::uint8_t *out)
{
    FieldWriter w(out);
    // BITMAPFILEHEADER
    w.bytes("BM");              // bfType
    w.u32(layout.fileBytes);    // bfSize
    w.u16(0);                   // bfReserved1
    w.u16(0);                   // bfReserved2
    w.u32(kBmpHeadersBytes);    // bfOffBits: no colour table at 24 bits
    // BITMAPINFOHEADER
    w.u32(40);                  // biSize
    w.i32(bitmap.width());      // biWidth
    w.i32(bitmap.height());     // biHeight: positive, bottom row first
    w.u16(1);                   // biPlanes
    w.u16(24);                  // biBitCount
    w.u32(0);                   // biCompression: BI_RGB
    w.u32(layout.imageBytes);   // biSizeImage
    w.i32(0);                   // biXPelsPerMeter
    w.i32(0);                   // biYPelsPerMeter
    w.u32(0);                   // biClrUsed
    w.u32(0);                   // biClrImportant
    Q_ASSERT(w.position() == out + kBmpHeadersBytes);
}

// 0xffRRGGBB pixels as B, G, R bytes.
void encodePixels(const QRgb *pixels, std::size_t count, std::uint8_t *out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: each 64-bit half packs its two pixels into its
    // low 6 bytes, and the halves are stored 6 bytes apart. Each store runs
    // 2 bytes past its pixels, into those of the next two, which are written
    // later: hence at least 6 pixels left.
    const __m128i low = _mm_set_epi32(0, 0xffffff, 0, 0xffffff);
    const __m128i high = _mm_set_epi32(0xffff, int(0xff000000u), 0xffff, int(0xff000000u));
    for (; count - i >= 6; i += 4, out += 4 * kBytesPerPixel) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i));
        const __m128i packed = _mm_or_si128(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi64(v, 8), high));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 6), _mm_srli_si128(packed, 8));
    }
#endif
    // Four pixels make three little-endian words.
    for (; count - i >= 4; i += 4, out += 4 * kBytesPerPixel) {
        const std::uint32_t a = pixels[i] & 0xffffffu, b = pixels[i + 1] & 0xffffffu;
        const std::uint32_t c = pixels[i + 2] & 0xffffffu, d = pixels[i + 3] & 0xffffffu;
        qToLittleEndian<std::uint32_t>(a | b << 24, out);
        qToLittleEndian<std::uint32_t>(b >> 8 | c << 16, out + 4);
        qToLittleEndian<std::uint32_t>(c >> 16 | d << 8, out + 8);
    }
    for (; i < count; ++i, out += kBytesPerPixel) {
        const QRgb p = pixels[i];
        out[0] = std::uint8_t(p);
        out[1] = std::uint8_t(p >> 8);
        out[2] = std::uint8_t(p >> 16);
    }
}

} // namespace

Bmp24Layout bmp24Layout(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        throw Failure(kNoTextureToSave);
    checkPixelCount(width, height, "Texture");
    const std::int64_t rowBytes = (width * kBytesPerPixel + 3) / 4 * 4;
    const std::int64_t imageBytes = rowBytes * height; // <= 6 * kMaxBitmapPixels
    if (imageBytes > kMaxFileBytes - kBmpHeadersBytes)
        throw Failure(QStringLiteral("Texture of %1 x %2 pixels is too large for a bitmap file")
                          .arg(width)
                          .arg(height));
    Bmp24Layout layout;
    layout.rowBytes = std::uint32_t(rowBytes);
    layout.imageBytes = std::uint32_t(imageBytes);
    layout.fileBytes = std::uint32_t(imageBytes + kBmpHeadersBytes);
    return layout;
}

Bmp24Encoder::Bmp24Encoder(const Bitmap &bitmap)
    : bitmap_(bitmap)
{
    // An empty Bitmap may still carry a width or a height; it has no pixels.
    if (bitmap.isEmpty())
        throw Failure(kNoTextureToSave);
    layout_ = bmp24Layout(bitmap.width(), bitmap.height());
    writeHeaders(bitmap, layout_, headers_.data());
}

std::size_t Bmp24Encoder::read(std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size() && !atEnd()) {
        const std::span<std::uint8_t> rest = out.subspan(done);
        std::size_t n;
        if (position_ < kBmpHeadersBytes) {
            n = std::min<std::size_t>(kBmpHeadersBytes - position_, rest.size());
            std::memcpy(rest.data(), headers_.data() + position_, n);
        } else {
            n = readRow(rest);
        }
        done += n;
        position_ += std::uint32_t(n);
    }
    return done;
}

// Some bytes of the current stored row, at least one.
std::size_t Bmp24Encoder::readRow(std::span<std::uint8_t> out)
{
    const QRgb *line = bitmap_.scanLine(bitmap_.height() - 1 - storedRow_);
    const std::uint32_t pixelBytes = std::uint32_t(bitmap_.width()) * kBytesPerPixel;
    std::size_t n;
    if (rowPosition_ >= pixelBytes) {
        n = std::min<std::size_t>(layout_.rowBytes - rowPosition_, out.size());
        std::memset(out.data(), 0, n);
    } else if (rowPosition_ % kBytesPerPixel == 0 && out.size() >= kBytesPerPixel) {
        const std::size_t pixels = std::min<std::size_t>((pixelBytes - rowPosition_) / kBytesPerPixel,
                                                         out.size() / kBytesPerPixel);
        encodePixels(line + rowPosition_ / kBytesPerPixel, pixels, out.data());
        n = pixels * kBytesPerPixel;
    } else {
        // A pixel split between two reads.
        std::uint8_t pixel[kBytesPerPixel];
        encodePixels(line + rowPosition_ / kBytesPerPixel, 1, pixel);
        const std::size_t offset = rowPosition_ % kBytesPerPixel;
        n = std::min<std::size_t>(kBytesPerPixel - offset, out.size());
        std::memcpy(out.data(), pixel + offset, n);
    }
    rowPosition_ += std::uint32_t(n);
    if (rowPosition_ == layout_.rowBytes) {
        rowPosition_ = 0;
        ++storedRow_;
    }
    return n;
}
