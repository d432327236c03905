#include "extract/bmp_writer.h"

#include "extract/bmp24_encoder.h"
#include "extract/encoded_pieces.h"
#include "extract/safe_save.h"

#include <span>

namespace {

// A bitmap's file, encoded piece by piece as it is written, never whole in
// memory.
class BmpFileContent final : public FileContent {
public:
    // Fails as Bmp24Encoder does, before any file is touched.
    explicit BmpFileContent(const Bitmap &bitmap)
        : bitmap_(bitmap), size_(bmp24Layout(bitmap.width(), bitmap.height()).fileBytes)
    {
    }
    std::uint64_t size() const override { return size_; }
    bool writeTo(int fd) const override
    {
        Bmp24Encoder encoder(bitmap_);
        EncodedPieces pieces(encoder);
        for (std::span<const std::uint8_t> piece = pieces.next(); !piece.empty(); piece = pieces.next()) {
            if (!writeFully(fd, piece.data(), piece.size()))
                return false;
        }
        return true;
    }

private:
    const Bitmap &bitmap_;
    std::uint64_t size_;
};

} // namespace

QByteArray encodeBmp24(const Bitmap &bitmap)
{
    Bmp24Encoder encoder(bitmap);
    QByteArray file(qsizetype(encoder.layout().fileBytes), Qt::Uninitialized);
    encoder.read({reinterpret_cast<std::uint8_t *>(file.data()), std::size_t(file.size())});
    return file;
}

void saveBitmapFile(const QString &path, const Bitmap &bitmap)
{
    // Before the file is touched: an empty bitmap must not replace a file.
    const BmpFileContent content(bitmap);
    saveFileContent(path, content);
}
