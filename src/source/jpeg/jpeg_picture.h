#pragma once

#include "source/jpeg/exif_orientation.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_options.h"
#include "source/picture.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class FileBytes;
class WorkerPool;

// The output size libjpeg gives a frame dimension at a reduced scale
// (rounded up).
constexpr int scaledJpegDimension(int dimension, JpegScale scale)
{
    const int denominator = int(scale);
    return int((std::int64_t(dimension) + denominator - 1) / denominator);
}

// A JPEG picture: the file's bytes (mapped, as the loader had them) and its
// decoder settings. The pixels are decoded when the picture is first drawn
// or shown, then kept. The picture stands upright as its EXIF Orientation
// says (its width and height those of the upright picture), unless
// setAutoOrient(false) keeps it as stored.
class JpegPicture final : public Picture {
public:
    // `data` lies in `file`.
    JpegPicture(std::shared_ptr<const FileBytes> file, std::span<const std::uint8_t> data, JpegFrameSize frame);

    PictureKind kind() const override { return PictureKind::Jpeg; }
    int width() const override;
    int height() const override;
    void drawOnto(Bitmap &target) const override;
    bool drawsRegions() const override { return orientation() == kUprightOrientation; }
    // Decodes the region alone (decodeJpegRegionInto), unless the whole
    // picture is decoded already; the region's pixels are not kept.
    void drawRegionOnto(Bitmap &target, const PixelRect &region) const override;
    void drawRegionsOnto(Bitmap &target, std::span<const PixelRect> regions) const override;
    QImage displayImage() const override;
    std::span<const std::uint8_t> fileData() const override { return data_; }

    const JpegOptions &options() const { return options_; }
    // Changing a setting drops the decoded pixels.
    void setOptions(const JpegOptions &options);
    // The pool the decode runs its bands on; null (the start) takes
    // WorkerPool::shared(). For a decode whose callers' threads wait for it.
    void setDecodePool(WorkerPool *pool) { decodePool_ = pool; }
    // The file's EXIF Orientation (1 to 8) and the one the picture follows.
    int storedOrientation() const { return orientation_; }
    int orientation() const { return autoOrient_ ? orientation_ : kUprightOrientation; }
    // Changing it drops the decoded pixels.
    void setAutoOrient(bool on);
    // What the last decode did, finished or refused.
    const JpegDecodeWork &decodeWork() const { return work_; }

private:
    const QImage &decoded() const; // raises the decoder's Failure
    void rememberFailure(const auto &decode) const;

    std::shared_ptr<const FileBytes> file_;
    std::span<const std::uint8_t> data_;
    JpegFrameSize frame_;
    JpegOptions options_;
    int orientation_ = kUprightOrientation;
    bool autoOrient_ = true;
    mutable QImage decoded_;
    mutable std::optional<QString> decodeError_; // a refused decode is not retried
    mutable JpegDecodeWork work_;
    WorkerPool *decodePool_ = nullptr;
};

// Keeps a JPEG picture as stored, whatever its EXIF Orientation says; any
// other picture is left alone.
void keepStoredOrientation(Picture &picture);

// The EXIF Orientation a JPEG picture stands in (its orientation());
// kUprightOrientation for any other picture.
int shownOrientation(const Picture &picture);

// SetJPEGOptions: gives a JPEG picture the source view's decoder settings
// (kSourceJpegOptions); any other picture is left alone.
void applyJpegOptions(Picture &picture);
