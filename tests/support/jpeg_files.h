#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <functional>
#include <jpeglib.h>

namespace testsupport {

// A JPEG file made by libjpeg at `quality` from rows of `components` samples
// a pixel in `colourSpace`, each filled by `row(y, samples)`; `setup` may
// change the settings after the defaults.
QByteArray compressJpeg(int width, int height, int components, J_COLOR_SPACE colourSpace, int quality,
                        const std::function<void(jpeg_compress_struct &)> &setup,
                        const std::function<void(int y, JSAMPLE *samples)> &row);

// `rgb` as a JPEG file of four components stored as `stored` (JCS_CMYK or
// JCS_YCCK), made by libjpeg; with `adobeMarker` in Adobe's inverted form.
// `setup` may change the settings after those.
QByteArray compressCmyk(const QImage &rgb, J_COLOR_SPACE stored, bool adobeMarker,
                        const std::function<void(jpeg_compress_struct &)> &setup = {});

// A gradient under waves and noise of `noise` levels either way, 4:2:0 at
// `quality`, made by libjpeg; `setup` as for compressJpeg.
QByteArray gradientJpeg(int width, int height, int quality, int noise,
                        const std::function<void(jpeg_compress_struct &)> &setup = {});

// Gradients under noise drawn from `seed`: every block has coefficients to code.
QImage detailedImage(int width, int height, std::uint32_t seed);

// libjpeg's decompressor over `jpeg`, which it must outlive, its header
// read; the library's own error handler ends the program on a fault (for
// the files the tests and benchmarks make).
struct LibjpegReader {
    explicit LibjpegReader(const QByteArray &jpeg);
    ~LibjpegReader();
    LibjpegReader(const LibjpegReader &) = delete;
    LibjpegReader &operator=(const LibjpegReader &) = delete;

    jpeg_decompress_struct c{};
    jpeg_error_mgr errors{};
};

} // namespace testsupport
