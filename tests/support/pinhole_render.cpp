#include "support/pinhole_render.h"

#include "support/jpeg_files.h"

#include <QFont>
#include <QPainter>

#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>

namespace testsupport {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix multiply(const Matrix &a, const Matrix &b)
{
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

Matrix inverse(const Matrix &m)
{
    Matrix adj{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            adj[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    const double det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
    for (auto &row : adj)
        for (double &v : row)
            v /= det;
    return adj;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// Texture position (u, v, 1) to photo position, homogeneous.
Matrix textureToPhoto(int textureWidth, int textureHeight, const PinholeCamera &c)
{
    const double cy = std::cos(radians(c.yawDegrees)), sy = std::sin(radians(c.yawDegrees));
    const double cp = std::cos(radians(c.pitchDegrees)), sp = std::sin(radians(c.pitchDegrees));
    const double cr = std::cos(radians(c.rollDegrees)), sr = std::sin(radians(c.rollDegrees));
    const Matrix yaw{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    const Matrix pitch{{{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}}};
    const Matrix roll{{{cr, -sr, 0}, {sr, cr, 0}, {0, 0, 1}}};
    const Matrix r = multiply(roll, multiply(pitch, yaw));
    const double w = textureWidth, h = textureHeight;
    // The plane's origin at the texture's centre: column 3 is R (-w/2, -h/2, 0) + T.
    const double t[3] = {c.shiftX, c.shiftY, c.distance};
    Matrix plane{};
    for (int i = 0; i < 3; ++i) {
        plane[i][0] = r[i][0];
        plane[i][1] = r[i][1];
        plane[i][2] = t[i] - r[i][0] * w / 2 - r[i][1] * h / 2;
    }
    const Matrix k{{{c.focalPixels, 0, c.width / 2.0}, {0, c.focalPixels, c.height / 2.0}, {0, 0, 1}}};
    return multiply(k, plane);
}

QuadPointF project(const Matrix &m, double u, double v)
{
    const double x = m[0][0] * u + m[0][1] * v + m[0][2];
    const double y = m[1][0] * u + m[1][1] * v + m[1][2];
    const double z = m[2][0] * u + m[2][1] * v + m[2][2];
    return {x / z, y / z};
}

struct ExifDataDeleter {
    void operator()(ExifData *d) const { exif_data_unref(d); }
};

void addEntry(ExifData *data, ExifIfd ifd, ExifTag tag, ExifFormat format,
              const std::function<void(unsigned char *, ExifByteOrder)> &write)
{
    ExifMem *mem = exif_mem_new_default();
    ExifEntry *e = exif_entry_new_mem(mem);
    e->tag = tag;
    e->format = format;
    e->components = 1;
    e->size = exif_format_get_size(format);
    e->data = static_cast<unsigned char *>(exif_mem_alloc(mem, e->size));
    write(e->data, exif_data_get_byte_order(data));
    exif_content_add_entry(data->ifd[ifd], e);
    exif_entry_unref(e);
    exif_mem_unref(mem);
}

ExifRational rationalOf(double v)
{
    constexpr ExifLong kDenominator = 1000;
    return {ExifLong(std::lround(v * kDenominator)), kDenominator};
}

} // namespace

QImage brickAndTextTexture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(196, 192, 180)); // mortar
    const int rows = 12, perRow = 8;
    const double brickH = double(height) / rows, brickW = double(width) / perRow;
    unsigned seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 0x7fff);
    };
    for (int r = 0; r < rows; ++r) {
        const double offset = (r % 2) * brickW / 2;
        for (int b = -1; b <= perRow; ++b) {
            const int x0 = int(std::lround(offset + b * brickW)) + 1, x1 = int(std::lround(offset + (b + 1) * brickW));
            const int y0 = int(std::lround(r * brickH)) + 1, y1 = int(std::lround((r + 1) * brickH));
            const QRgb colour = qRgb(120 + next() % 100, 40 + next() % 50, 30 + next() % 40);
            for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
                for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                    const int grain = (next() % 21) - 10; // speckle: detail at the pixel scale
                    image.setPixel(x, y, qRgb(std::clamp(qRed(colour) + grain, 0, 255),
                                              std::clamp(qGreen(colour) + grain, 0, 255),
                                              std::clamp(qBlue(colour) + grain, 0, 255)));
                }
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const char *lines[] = {"FLATORA 0123456789", "The quick brown fox jumps over the lazy dog", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    const int sizes[] = {std::max(8, height / 8), std::max(6, height / 20), std::max(6, height / 14)};
    int y = height / 6;
    for (int i = 0; i < 3; ++i) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(sizes[i]);
        painter.setFont(font);
        painter.setPen(i == 1 ? Qt::white : Qt::black);
        painter.drawText(width / 20, y, QString::fromLatin1(lines[i]));
        y += height / 4;
    }
    painter.end();
    return image;
}

QuadF cornersInPhoto(int textureWidth, int textureHeight, const PinholeCamera &camera)
{
    const Matrix toPhoto = textureToPhoto(textureWidth, textureHeight, camera);
    const double w = textureWidth, h = textureHeight;
    return {project(toPhoto, 0, 0), project(toPhoto, w, 0), project(toPhoto, w, h), project(toPhoto, 0, h)};
}

PinholePhoto photographTexture(const QImage &texture, const PinholeCamera &camera, int supersample)
{
    const Matrix toTexture = inverse(textureToPhoto(texture.width(), texture.height(), camera));
    PinholePhoto out;
    const double w = texture.width(), h = texture.height();
    out.corners = cornersInPhoto(texture.width(), texture.height(), camera);
    out.photo = QImage(camera.width, camera.height, QImage::Format_RGB32);
    const int n = supersample;
    const int samples = n * n;
    for (int j = 0; j < camera.height; ++j) {
        QRgb *line = reinterpret_cast<QRgb *>(out.photo.scanLine(j));
        for (int i = 0; i < camera.width; ++i) {
            int sum[3] = {0, 0, 0};
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < n; ++a) {
                    const QuadPointF t = project(toTexture, i + (a + 0.5) / n, j + (b + 0.5) / n);
                    QRgb p = qRgb(128, 128, 128);
                    if (t.X >= 0 && t.X < w && t.Y >= 0 && t.Y < h)
                        p = texture.pixel(int(t.X), int(t.Y));
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            line[i] = qRgb((sum[0] + samples / 2) / samples, (sum[1] + samples / 2) / samples,
                           (sum[2] + samples / 2) / samples);
        }
    }
    return out;
}

QImage boxDownscale(const QImage &image, int factor)
{
    QImage out(image.width() / factor, image.height() / factor, QImage::Format_RGB32);
    const int samples = factor * factor;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int sum[3] = {0, 0, 0};
            for (int b = 0; b < factor; ++b)
                for (int a = 0; a < factor; ++a) {
                    const QRgb p = image.pixel(x * factor + a, y * factor + b);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            out.setPixel(x, y, qRgb((sum[0] + samples / 2) / samples, (sum[1] + samples / 2) / samples,
                                    (sum[2] + samples / 2) / samples));
        }
    return out;
}

double psnr(const QImage &a, const QImage &b, int border)
{
    double squares = 0;
    long long count = 0;
    for (int y = border; y < a.height() - border; ++y)
        for (int x = border; x < a.width() - border; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            for (const int v : d)
                squares += double(v) * v;
            count += 3;
        }
    if (count == 0 || squares == 0)
        return 99.0;
    return 10 * std::log10(255.0 * 255.0 * double(count) / squares);
}

double focal35mm(double focalPixels, int width, int height)
{
    return focalPixels * std::hypot(36.0, 24.0) / std::hypot(double(width), double(height));
}

QByteArray jpegWithExif(const QImage &photo, int quality, const ExifFocalTags &tags)
{
    const QByteArray jpeg = compressJpeg(photo.width(), photo.height(), 3, JCS_RGB, quality, nullptr,
                                         [&](int y, JSAMPLE *row) {
                                             for (int x = 0; x < photo.width(); ++x) {
                                                 const QRgb p = photo.pixel(x, y);
                                                 row[3 * x] = JSAMPLE(qRed(p));
                                                 row[3 * x + 1] = JSAMPLE(qGreen(p));
                                                 row[3 * x + 2] = JSAMPLE(qBlue(p));
                                             }
                                         });
    std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new());
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
    if (tags.focal35mm > 0)
        addEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM, EXIF_FORMAT_SHORT,
                 [&](unsigned char *p, ExifByteOrder o) { exif_set_short(p, o, ExifShort(tags.focal35mm)); });
    if (tags.focalMm > 0)
        addEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, EXIF_FORMAT_RATIONAL,
                 [&](unsigned char *p, ExifByteOrder o) { exif_set_rational(p, o, rationalOf(tags.focalMm)); });
    if (tags.planeResolution > 0)
        addEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_FOCAL_PLANE_X_RESOLUTION, EXIF_FORMAT_RATIONAL,
                 [&](unsigned char *p, ExifByteOrder o) { exif_set_rational(p, o, rationalOf(tags.planeResolution)); });
    if (tags.planeUnit > 0)
        addEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT, EXIF_FORMAT_SHORT,
                 [&](unsigned char *p, ExifByteOrder o) { exif_set_short(p, o, ExifShort(tags.planeUnit)); });
    if (tags.pixelXDimension > 0)
        addEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, EXIF_FORMAT_LONG,
                 [&](unsigned char *p, ExifByteOrder o) { exif_set_long(p, o, ExifLong(tags.pixelXDimension)); });
    if (tags.orientation > 0)
        addEntry(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT,
                 [&](unsigned char *p, ExifByteOrder o) { exif_set_short(p, o, ExifShort(tags.orientation)); });
    unsigned char *bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &bytes, &size);
    // APP1: marker, big-endian length counting itself, then the "Exif" payload.
    QByteArray app1("\xff\xe1", 2);
    app1.append(char((size + 2) >> 8)).append(char((size + 2) & 0xff));
    app1.append(reinterpret_cast<const char *>(bytes), qsizetype(size));
    std::free(bytes);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace testsupport
