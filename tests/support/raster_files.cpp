#include "support/raster_files.h"

#include "support/test_support.h"

#include <QFile>

#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

int levelOf(int v, int bits)
{
    return bits == 16 ? v : v * ((1 << bits) - 1) / 255;
}

// Packs row samples at `bits` bits, most significant first; 16-bit ones in
// `bigEndian` order or the machine's.
class RowPacker {
public:
    // `indices`: the values are palette indices, packed as they are.
    RowPacker(int bits, bool bigEndian, bool indices) : bits_(bits), bigEndian_(bigEndian), indices_(indices) {}
    void put(int v, int x, int y, int s)
    {
        if (bits_ == 16) {
            const int w = sample16(v, x, y, s);
            const std::uint16_t value = std::uint16_t(w);
            if (bigEndian_) {
                bytes_.push_back(std::uint8_t(value >> 8));
                bytes_.push_back(std::uint8_t(value));
            } else {
                const auto *p = reinterpret_cast<const std::uint8_t *>(&value);
                bytes_.insert(bytes_.end(), p, p + 2);
            }
            return;
        }
        const int level = indices_ ? v : levelOf(v, bits_);
        if (bitCount_ % 8 == 0)
            bytes_.push_back(0);
        bytes_.back() |= std::uint8_t(level << (8 - bits_ - bitCount_ % 8));
        bitCount_ += bits_;
    }
    std::vector<std::uint8_t> take()
    {
        bitCount_ = 0;
        return std::exchange(bytes_, {});
    }

private:
    int bits_;
    bool bigEndian_;
    bool indices_;
    int bitCount_ = 0;
    std::vector<std::uint8_t> bytes_;
};

int colourCount(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

void appendData(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

} // namespace

int sample16(int v, int x, int y, int s)
{
    return std::clamp(257 * v + (x * 7 + y * 13 + s * 29) % 255 - 127, 0, 65535);
}

QByteArray pngFile(int width, int height, const PngLayout &layout, const SamplesAt &samples)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("pngFile: libpng failed");
    }
    png_set_write_fn(png, &out, appendData, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), layout.bits, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    for (const QRgb c : layout.palette) {
        palette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
        alphas.push_back(png_byte(qAlpha(c)));
    }
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (std::any_of(alphas.begin(), alphas.end(), [](png_byte a) { return a != 255; }))
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    if (!layout.transparent.empty()) {
        png_color_16 colour{};
        const auto level = [&](int v) { return png_uint_16(layout.bits == 16 ? 257 * v : levelOf(v, layout.bits)); };
        colour.gray = level(layout.transparent[0]);
        if (layout.transparent.size() == 3) {
            colour.red = level(layout.transparent[0]);
            colour.green = level(layout.transparent[1]);
            colour.blue = level(layout.transparent[2]);
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    std::vector<std::vector<std::uint8_t>> rows;
    RowPacker packer(layout.bits, true, layout.colourType == PNG_COLOR_TYPE_PALETTE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const PixelSamples s = samples(x, y);
            for (int i = 0; i < colourCount(layout.colourType); ++i)
                packer.put(s[std::size_t(i)], x, y, i);
        }
        rows.push_back(packer.take());
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray tiffFile(int width, int height, const TiffLayout &layout, const SamplesAt &samples)
{
    static int serial = 0;
    const QString path = tempDir() + QStringLiteral("/written-%1.tif").arg(++serial);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        throw std::runtime_error("tiffFile: cannot create the file");
    for (int page = 0; page <= layout.extraPages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(layout.bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(layout.samplesPerPixel));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(layout.photometric));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(layout.compression));
        if (layout.predictor != 1)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, std::uint16_t(layout.predictor));
        if (layout.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        if (layout.extraSample >= 0) {
            const std::uint16_t extra = std::uint16_t(layout.extraSample);
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (layout.photometric == PHOTOMETRIC_SEPARATED)
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        if (layout.orientation > 0)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, std::uint16_t(layout.orientation));
        std::vector<std::uint16_t> map[3];
        if (layout.photometric == PHOTOMETRIC_PALETTE) {
            for (const QRgb c : layout.palette) {
                map[0].push_back(std::uint16_t(257 * qRed(c)));
                map[1].push_back(std::uint16_t(257 * qGreen(c)));
                map[2].push_back(std::uint16_t(257 * qBlue(c)));
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
        if (layout.tileSide > 0) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(layout.tileSide));
            TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(layout.tileSide));
        } else
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                         layout.rowsPerStrip > 0 ? std::uint32_t(layout.rowsPerStrip) : TIFFDefaultStripSize(tif, 0));
        if (layout.extraPages > 0) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, std::uint16_t(page), std::uint16_t(layout.extraPages + 1));
        }
        // Later pages hold other pixels, so that reading one shows.
        const auto at = [&](int x, int y) {
            PixelSamples s = samples(x, y);
            if (page > 0)
                for (int &v : s)
                    v = layout.photometric == PHOTOMETRIC_PALETTE ? 0 : 255 - v;
            return s;
        };
        const int planes = layout.separatePlanes ? layout.samplesPerPixel : 1;
        const int perPlane = layout.separatePlanes ? 1 : layout.samplesPerPixel;
        // Rows of every plane, then written as scanlines or cut into tiles.
        std::vector<std::vector<std::vector<std::uint8_t>>> rows(static_cast<std::size_t>(planes));
        RowPacker packer(layout.bits, false, layout.photometric == PHOTOMETRIC_PALETTE);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const PixelSamples s = at(x, y);
                    for (int i = 0; i < perPlane; ++i)
                        packer.put(s[std::size_t(p + i)], x, y, p + i);
                }
                rows[std::size_t(p)].push_back(packer.take());
            }
        if (layout.tileSide == 0) {
            for (int p = 0; p < planes; ++p)
                for (int y = 0; y < height; ++y)
                    if (TIFFWriteScanline(tif, rows[std::size_t(p)][std::size_t(y)].data(), std::uint32_t(y),
                                          std::uint16_t(p)) < 0)
                        throw std::runtime_error("tiffFile: a scanline was not written");
        } else {
            // Whole bytes a tile row holds: tile sides are multiples of 16.
            const std::size_t tileRowBytes = std::size_t(TIFFTileRowSize(tif));
            const std::size_t pixelBits = std::size_t(layout.bits) * std::size_t(perPlane);
            std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tif)));
            for (int p = 0; p < planes; ++p)
                for (int top = 0; top < height; top += layout.tileSide)
                    for (int left = 0; left < width; left += layout.tileSide) {
                        std::fill(tile.begin(), tile.end(), 0);
                        for (int y = 0; y < layout.tileSide && top + y < height; ++y) {
                            const auto &row = rows[std::size_t(p)][std::size_t(top + y)];
                            const std::size_t from = std::size_t(left) * pixelBits / 8;
                            const std::size_t count =
                                std::min(tileRowBytes, row.size() > from ? row.size() - from : 0);
                            std::copy_n(row.begin() + std::ptrdiff_t(from), count,
                                        tile.begin() + std::ptrdiff_t(std::size_t(y) * tileRowBytes));
                        }
                        if (TIFFWriteTile(tif, tile.data(), std::uint32_t(left), std::uint32_t(top), 0,
                                          std::uint16_t(p)) < 0)
                            throw std::runtime_error("tiffFile: a tile was not written");
                    }
        }
        if (!TIFFWriteDirectory(tif))
            throw std::runtime_error("tiffFile: a directory was not written");
    }
    TIFFClose(tif);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("tiffFile: cannot read the file back");
    return file.readAll();
}

int alphaAt(int x, int y)
{
    return (x * 29 + y * 17) % 256;
}

int greyAt(int x, int y, int bits)
{
    if (bits >= 8)
        return (x * 7 + y * 11) % 256;
    const int levels = 1 << bits;
    return (x * 3 + y * 5) % levels * 255 / (levels - 1);
}

PixelSamples rgbaAt(int x, int y)
{
    return {(x * 9 + y) % 256, (y * 13 + x * 3) % 256, x * y % 256, alphaAt(x, y)};
}

std::vector<QRgb> paletteOf(int entries, bool withAlpha)
{
    std::vector<QRgb> colours;
    for (int i = 0; i < entries; ++i)
        colours.push_back(qRgba(i * 37 % 256, 255 - i * 11 % 256, i * 91 % 256, withAlpha ? i * 53 % 256 : 255));
    return colours;
}

std::optional<qsizetype> tiffEntryAt(const QByteArray &tiff, std::uint16_t tag)
{
    std::uint32_t ifd = 0;
    std::uint16_t entries = 0;
    if (tiff.size() < 8)
        return std::nullopt;
    std::memcpy(&ifd, tiff.constData() + 4, 4);
    if (qsizetype(ifd) + 2 > tiff.size())
        return std::nullopt;
    std::memcpy(&entries, tiff.constData() + ifd, 2);
    for (int i = 0; i < entries && qsizetype(ifd) + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const qsizetype at = qsizetype(ifd) + 2 + 12 * i;
        std::uint16_t found = 0;
        std::memcpy(&found, tiff.constData() + at, 2);
        if (found == tag)
            return at;
    }
    return std::nullopt;
}

QByteArray webpFile(const QImage &image, bool lossless, float quality)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::uint8_t *output = nullptr;
    const int stride = int(argb.bytesPerLine());
    const std::size_t size =
        lossless ? WebPEncodeLosslessBGRA(argb.constBits(), argb.width(), argb.height(), stride, &output)
                 : WebPEncodeBGRA(argb.constBits(), argb.width(), argb.height(), stride, quality, &output);
    if (size == 0)
        throw std::runtime_error("webpFile: libwebp failed");
    QByteArray out(reinterpret_cast<const char *>(output), qsizetype(size));
    WebPFree(output);
    return out;
}

QByteArray webpAnimation(const std::vector<QImage> &frames)
{
    const int width = frames.front().width(), height = frames.front().height();
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        throw std::runtime_error("webpAnimation: libwebp failed");
    config.lossless = 1;
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(width, height, &options);
    int timestamp = 0;
    for (const QImage &frame : frames) {
        const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        WebPPictureImportBGRA(&picture, argb.constBits(), int(argb.bytesPerLine()));
        const bool added = WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        if (!added)
            throw std::runtime_error("webpAnimation: a frame was not added");
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder, &data))
        throw std::runtime_error("webpAnimation: not assembled");
    QByteArray out(reinterpret_cast<const char *>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

QByteArray webpFrameOnCanvas(const QImage &frame, bool lossless, QPoint offset, int canvasWidth, int canvasHeight)
{
    const QByteArray still = webpFile(frame, lossless);
    WebPMux *mux = WebPMuxNew();
    WebPMuxFrameInfo info{};
    info.bitstream = {reinterpret_cast<const std::uint8_t *>(still.constData()), std::size_t(still.size())};
    info.x_offset = offset.x();
    info.y_offset = offset.y();
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_BLEND;
    const WebPMuxAnimParams params{0xffffffff, 0}; // a white background, looping
    WebPData data;
    WebPDataInit(&data);
    const bool made = WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK &&
                      WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK &&
                      WebPMuxSetCanvasSize(mux, canvasWidth, canvasHeight) == WEBP_MUX_OK &&
                      WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    if (!made)
        throw std::runtime_error("webpFrameOnCanvas: libwebp's muxer refused the animation");
    QByteArray out(reinterpret_cast<const char *>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    return out;
}

} // namespace testsupport
