#include "source/png/png_decode.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/quiet_png.h"
#include "source/raster_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

constexpr char kPngNotValid[] = "PNG image is not valid";
constexpr char kPngCutShort[] = "PNG image is cut short";
constexpr std::size_t kSignatureBytes = 8;
// The signature, IHDR's length and type, width and height.
constexpr std::size_t kSizeBytes = 24;
// Largest chunk libpng may allocate whole; only PLTE and tRNS (at most 768
// and 256 bytes) are read whole, the image data is streamed.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 16;
// Deflate codes at most 258 bytes in a 2-bit match: no stream inflates more
// than 1032-fold, so a file this much smaller than its rows ends early.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Bytes read after the last row: libpng's reads of image data are 8 KiB at
// most, and what inflates from these is 16 MiB at most.
constexpr std::size_t kMaxBytesAfterRows = 16 * 1024;

std::uint32_t loadBe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// What libpng's callbacks share with the reader. Plain data only: libpng
// leaves a failing call by longjmp, past any destructor.
struct PngState {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t position;
    bool cutShort;
    std::uint32_t height; // once the rows are being read
    bool rowsDone;
    std::size_t rowsEnd; // where the data stood when the rows were whole
    bool stoppedAfterRows;
    char message[200];
};

void readData(png_structp png, png_bytep out, png_size_t count)
{
    auto *state = static_cast<PngState *>(png_get_io_ptr(png));
    // Past the last row of the last pass libpng inflates whatever image data
    // is left, to see whether there is too much, and checks its CRC: a few
    // kilobytes can inflate to gigabytes there. What a whole file has left
    // (the stream's end, a CRC) is read; beyond kMaxBytesAfterRows the
    // picture, whole, is taken as it is.
    if (state->height > 0 &&
        (png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= state->height)) {
        if (!state->rowsDone) {
            state->rowsDone = true;
            state->rowsEnd = state->position;
        }
        if (state->position + count - state->rowsEnd > kMaxBytesAfterRows) {
            state->stoppedAfterRows = true;
            png_error(png, "rows done");
        }
    }
    if (count > state->size - state->position) {
        state->cutShort = true;
        png_error(png, "cut short");
    }
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

void onError(png_structp png, png_const_charp message)
{
    auto *state = static_cast<PngState *>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

// Reads the header and sets the transformations to 8-bit BGRA. Returns
// false when libpng failed; every local is trivially destructible.
bool readHeader(png_structp png, png_infop info, bool &alpha, std::size_t &fileRowBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX); // our own limits are checked after
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1); // all but IHDR, PLTE, tRNS, IDAT, IEND
    png_read_info(png, info);
    fileRowBytes = png_get_rowbytes(png, info);
    const int colourType = png_get_color_type(png, info);
    alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool readImage(png_structp png, png_bytepp rows, const PngState &state)
{
    if (setjmp(png_jmpbuf(png)))
        return state.stoppedAfterRows;
    png_read_image(png, rows);
    return true;
}

// The read structure and its info, destroyed however the decode ends.
class PngReader {
public:
    explicit PngReader(PngState &state)
    {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, quietPngWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
        if (!png_ || !info_)
            throw Failure("Out of memory for reading a PNG image");
        png_set_read_fn(png_, &state, readData);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

[[noreturn]] void failWith(const PngState &state)
{
    if (state.cutShort)
        throw Failure(kPngCutShort);
    throw Failure(QStringLiteral("%1 (%2)").arg(kPngNotValid, QString::fromUtf8(state.message)));
}

} // namespace

QImage decodePngPixels(std::span<const std::uint8_t> data, std::optional<QSize> size)
{
    static constexpr std::uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.empty())
        throw Failure(kPngCutShort);
    if (std::memcmp(data.data(), kSignature, std::min(data.size(), kSignatureBytes)) != 0)
        throw Failure(kPngNotValid);
    if (data.size() < kSignatureBytes)
        throw Failure(kPngCutShort);
    PngState state{data.data(), data.size(), 0, false, 0, false, 0, false, {}};
    PngReader reader(state);
    bool alpha = false;
    std::size_t fileRowBytes = 0;
    if (!readHeader(reader.png(), reader.info(), alpha, fileRowBytes))
        failWith(state);
    const std::uint32_t width = png_get_image_width(reader.png(), reader.info());
    const std::uint32_t height = png_get_image_height(reader.png(), reader.info());
    if (size && (std::int64_t(width) != size->width() || std::int64_t(height) != size->height()))
        throw Failure(QStringLiteral("%1 (%2 x %3 pixels, not %4 x %5)")
                          .arg(kPngNotValid)
                          .arg(width)
                          .arg(height)
                          .arg(size->width())
                          .arg(size->height()));
    checkPictureSize(width, height);
    // Each row holds its filter byte and its samples.
    if ((std::uint64_t(fileRowBytes) + 1) * height / kMaxDeflateRatio > data.size())
        throw Failure(kPngCutShort);
    QImage image = newRasterImage(width, height, alpha);
    if (png_get_rowbytes(reader.png(), reader.info()) != std::size_t(width) * 4)
        throw Failure(kPngNotValid);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = image.scanLine(int(y));
    state.height = height;
    if (!readImage(reader.png(), rows.data(), state))
        failWith(state);
    return image;
}

QImage decodePng(std::span<const std::uint8_t> data)
{
    QImage image = decodePngPixels(data);
    flattenOntoWhite(image);
    return image;
}

std::optional<QSize> pngHeaderSize(std::span<const std::uint8_t> header)
{
    static constexpr std::uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (header.size() < kSizeBytes || png_sig_cmp(header.data(), 0, kSignatureBytes) != 0 ||
        std::memcmp(header.data() + kSignatureBytes, kIhdr, sizeof kIhdr) != 0)
        return std::nullopt;
    const std::uint32_t width = loadBe32(header.data() + 16);
    const std::uint32_t height = loadBe32(header.data() + 20);
    if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX)
        return std::nullopt;
    return QSize(int(width), int(height));
}
