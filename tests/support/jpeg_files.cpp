#include "support/jpeg_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace testsupport {

QByteArray compressJpeg(int width, int height, int components, J_COLOR_SPACE colourSpace, int quality,
                        const std::function<void(jpeg_compress_struct &)> &setup,
                        const std::function<void(int y, JSAMPLE *samples)> &row)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = colourSpace;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (setup)
        setup(c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> samples(std::size_t(width) * std::size_t(components));
    while (c.next_scanline < c.image_height) {
        row(int(c.next_scanline), samples.data());
        JSAMPROW rows[1] = {samples.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// libjpeg writes CMYK files with an Adobe marker (inverted data, transform 0
// or 2 for YCCK) unless told not to; then the data is plain ink amounts.
QByteArray compressCmyk(const QImage &rgb, J_COLOR_SPACE stored, bool adobeMarker,
                        const std::function<void(jpeg_compress_struct &)> &setup)
{
    const auto settings = [&](jpeg_compress_struct &c) {
        jpeg_set_colorspace(&c, stored);
        c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
        if (setup)
            setup(c);
    };
    return compressJpeg(rgb.width(), rgb.height(), 4, JCS_CMYK, 95, settings, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            const int most = std::max({qRed(p), qGreen(p), qBlue(p), 1});
            const int ink[4] = {255 * (most - qRed(p)) / most, 255 * (most - qGreen(p)) / most,
                                255 * (most - qBlue(p)) / most, 255 - most};
            for (int i = 0; i < 4; ++i)
                row[std::size_t(x) * 4 + std::size_t(i)] = JSAMPLE(adobeMarker ? 255 - ink[i] : ink[i]);
        }
    });
}

QByteArray gradientJpeg(int width, int height, int quality, int noise,
                        const std::function<void(jpeg_compress_struct &)> &setup)
{
    std::uint32_t state = 7;
    return compressJpeg(width, height, 3, JCS_RGB, quality, setup, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < 3; ++i) {
                state = state * 1103515245u + 12345u;
                const int n = noise ? int((state >> 8) % unsigned(2 * noise + 1)) - noise : 0;
                const double wave = 40 * std::sin((x + 2 * i * y) / 37.0);
                row[std::size_t(x) * 3 + std::size_t(i)] =
                    JSAMPLE(std::clamp(int(x * 120 / width + y * 80 / height + wave) + n + 20, 0, 255));
            }
    });
}

QImage detailedImage(int width, int height, std::uint32_t seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t noise = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 16) & 63) - 32;
            const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
            image.setPixel(x, y, qRgb(clamp(x * 255 / width + n), clamp(y * 255 / height - n),
                                      clamp(int(128 + 100 * std::sin((x + 3 * y) / 7.0)) + n / 2)));
        }
    return image;
}

LibjpegReader::LibjpegReader(const QByteArray &jpeg)
{
    c.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&c, TRUE);
}

LibjpegReader::~LibjpegReader()
{
    jpeg_destroy_decompress(&c);
}

} // namespace testsupport
