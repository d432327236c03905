#include "source/icon/png_decode.h"

#include "core/quiet_png.h"

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const QByteArray *bytes;
    qsizetype at = 0;
};

void readInput(png_structp png, png_bytep data, png_size_t length)
{
    auto *input = static_cast<Input *>(png_get_io_ptr(png));
    if (png_size_t(input->bytes->size() - input->at) < length)
        png_error(png, "cut short");
    std::memcpy(data, input->bytes->constData() + input->at, length);
    input->at += qsizetype(length);
}

// Only plain data between the setjmp and the jumps that may come back to
// it: the image and its row pointers are made before, by the caller.
bool readRows(png_structp png, png_infop info, Input &input, png_bytep *rows, png_uint_32 width,
              png_uint_32 height, bool &hasAlpha)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &input, readInput);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height)
        return false;
    const int type = png_get_color_type(png, info);
    hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png); // palette and small greys to 8 bits, a transparent colour to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png); // B, G, R, A: a 32-bit 0xAARRGGBB word on this little-endian machine
    if (!hasAlpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

QImage decodePng(const QByteArray &bytes, int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return QImage();
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = image.scanLine(y);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, quietPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Input input{&bytes};
    bool hasAlpha = false;
    const bool read =
        info && readRows(png, info, input, rows.data(), png_uint_32(width), png_uint_32(height), hasAlpha);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!read)
        return QImage();
    if (!hasAlpha)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}
