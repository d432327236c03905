#include "extract/png_writer.h"

#include "core/failure.h"
#include "core/message_text.h"
#include "core/quiet_png.h"
#include "extract/bmp24_encoder.h"
#include "extract/safe_save.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

constexpr double kMetresPerInch = 0.0254;

void appendToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto *file = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    file->insert(file->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng reports errors by a long jump back here; nothing between the jump
// and its target has a destructor to run. False when it failed (out of
// memory: the file goes to a buffer).
bool encodePng(const Bitmap &bitmap, int level, std::optional<double> dpi, std::vector<std::uint8_t> &file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, quietPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, appendToBuffer, flushNothing);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(bitmap.width()), png_uint_32(bitmap.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (dpi) {
        // pHYs holds whole pixels per metre.
        const auto perMetre = png_uint_32(std::lround(*dpi / kMetresPerInch));
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    // The rows are 0xffRRGGBB words, stored B, G, R, 0xff on this
    // little-endian machine: libpng reorders and drops the filler byte, so
    // the rows go in as they are.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < bitmap.height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(bitmap.scanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the PNG rows are passed as B, G, R, filler bytes");

// The compressed file, made whole before the save so that its size is known.
class PngFileContent final : public FileContent {
public:
    explicit PngFileContent(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool writeTo(int fd) const override { return writeFully(fd, bytes_.data(), bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace

std::uint64_t pngBufferBound(std::int64_t width, std::int64_t height)
{
    // Stored (level 0) data is the rows, a filter byte each, plus zlib's
    // block headers; the chunks add a little more.
    const std::uint64_t raw = std::uint64_t(std::max<std::int64_t>(width, 0) * 3 + 1) * std::uint64_t(std::max<std::int64_t>(height, 0));
    return raw + raw / 1000 + 64 * 1024;
}

void savePngFile(const QString &path, const Bitmap &bitmap, int level, std::optional<double> dpi)
{
    // Before the file is touched: an empty bitmap must not replace a file.
    if (bitmap.width() <= 0 || bitmap.height() <= 0)
        throw Failure(kNoTextureToSave);
    if (level < kMinPngLevel || level > kMaxPngLevel)
        throw Failure(QStringLiteral("PNG compression level %1 is not between %2 and %3").arg(level).arg(kMinPngLevel).arg(kMaxPngLevel));

    std::vector<std::uint8_t> file;
    file.reserve(std::size_t(pngBufferBound(bitmap.width(), bitmap.height())));
    if (!encodePng(bitmap, level, dpi, file))
        throw Failure(kOutOfMemory);
    saveFileContent(path, PngFileContent(std::move(file)));
}
