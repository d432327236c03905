#include "extract/png_writer.h"

#include "app/core/failure.h"
#include "extract/bmp24_encoder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <png.h>

#include <csetjmp>

namespace {

constexpr const char *kStreamWriteError = "Stream write error";

Failure cannotCreate(const QString &path)
{
    return Failure(QStringLiteral("Cannot create file %1")
                       .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

// A file its owner may not write is read-only even to root.
bool isReadOnlyFile(const QFileInfo &info)
{
    return info.exists() && !info.isDir()
           && (!info.isWritable() || !info.permissions().testFlag(QFileDevice::WriteOwner));
}

void writeToFile(png_structp png, png_bytep data, png_size_t length)
{
    auto *file = static_cast<QSaveFile *>(png_get_io_ptr(png));
    if (file->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, kStreamWriteError);
}

void flushNothing(png_structp) {}

// libpng's warnings (none are expected for this input) are no output of ours.
void ignoreWarning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here; nothing between the jump
// and its target has a destructor to run. Returns false when it failed.
bool encodePng(const Bitmap &bitmap, int level, QSaveFile &file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, writeToFile, flushNothing);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(bitmap.width()), png_uint_32(bitmap.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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

} // namespace

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the PNG rows are passed as B, G, R, filler bytes");

void savePngFile(const QString &path, const Bitmap &bitmap, int level)
{
    // Before the file is touched: an empty bitmap must not replace a file.
    if (bitmap.width() <= 0 || bitmap.height() <= 0)
        throw Failure(kNoTextureToSave);
    if (level < kMinPngLevel || level > kMaxPngLevel)
        throw Failure(QStringLiteral("PNG compression level %1 is not between %2 and %3").arg(level).arg(kMinPngLevel).arg(kMaxPngLevel));

    QSaveFile file(path);
    if (isReadOnlyFile(QFileInfo(path)) || !file.open(QIODevice::WriteOnly))
        throw cannotCreate(path);
    if (!encodePng(bitmap, level, file) || !file.commit())
        throw Failure(kStreamWriteError);
}
