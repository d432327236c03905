#include "extract/bmp_writer.h"

#include "extract/bmp24_encoder.h"

#include "app/core/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdint>
#include <vector>

namespace {

// The file is encoded into this buffer piece by piece, never whole.
constexpr std::size_t kSaveChunkBytes = std::size_t(1) << 20;

constexpr const char *kStreamWriteError = "Stream write error";

Failure cannotCreate(const QString &path)
{
    return Failure(QStringLiteral("Cannot create file %1")
                       .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

// A file its owner may not write is read-only even to root, who could
// otherwise rename a new file over it.
bool isReadOnlyFile(const QFileInfo &info)
{
    return info.exists() && !info.isDir()
           && (!info.isWritable() || !info.permissions().testFlag(QFileDevice::WriteOwner));
}

} // namespace

void saveBitmapFile(const QString &path, const Bitmap &bitmap)
{
    // Before the file is touched: an empty bitmap must not replace a file.
    Bmp24Encoder encoder(bitmap);

    // The old file is replaced only by a complete new one; QSaveFile removes
    // its temporary file when it is destroyed without a successful commit.
    QSaveFile file(path);
    if (isReadOnlyFile(QFileInfo(path)) || !file.open(QIODevice::WriteOnly))
        throw cannotCreate(path);

    std::vector<std::uint8_t> chunk(kSaveChunkBytes);
    while (!encoder.atEnd()) {
        const qint64 n = qint64(encoder.read(chunk));
        if (file.write(reinterpret_cast<const char *>(chunk.data()), n) != n)
            throw Failure(kStreamWriteError);
    }
    if (!file.commit())
        throw Failure(kStreamWriteError);
}
