#pragma once

#include "source/jpeg_options.h"
#include "source/picture.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class FileBytes;
class WorkerPool;

// The frame size read from a JPEG file's header.
struct JpegFrameSize {
    int width = 0;
    int height = 0;
};

// Reads the header (up to the first scan) of a JPEG file and checks the frame
// size against kMaxBitmapPixels. Fails with "JPEG error #N" (the library's
// message number) when the decoder refuses the header. When `data` lies in
// `file`, the pages read are let go afterwards.
JpegFrameSize readJpegFrameSize(std::span<const std::uint8_t> data, const FileBytes *file = nullptr);

// Every scan passes over all the blocks of its components, whether its data
// holds anything or not, so a small file repeating empty scans over a large
// frame costs scans x frame area. Each scan is charged its blocks before it
// is decoded. libjpeg's progressive script passes over a frame's blocks
// about five times; this allows that twice at the pixel limit with three
// full-resolution components (3 x 2^22 blocks).
inline constexpr std::int64_t kMaxJpegScanBlocks = std::int64_t(1) << 27;

// The work a decode did against its budget: the blocks of all the scans it
// began (at most the JPEG scan-work limit and one scan more; in a decode
// split into bands, those of the decompressor that counted most). A
// one-scan picture may decode in bands at once, each band with its own
// decompressor (jpeg_bands.h); the picture is the same either way.
struct JpegDecodeWork {
    std::int64_t scanBlocks = 0;
    int bands = 1;    // the bands the rows were split into
    int decoders = 1; // the decompressors that decoded them
};

// Who decodes a picture and in which bands (tests and benchmarks choose).
struct JpegDecodeSplit {
    WorkerPool *pool = nullptr;   // null: WorkerPool::shared()
    std::vector<int> bandStarts;  // empty: planJpegBands for the pool's threads; {0}: one band
};

// Decodes the whole picture with `options` into a new RGB32 image. Fails
// with "JPEG error #N" when the decoder refuses the data; data cut short or
// corrupt entropy data is no failure (the decoder fills what is missing).
// When `data` lies in `file`, the decoder lets each window of it go once
// past it, and a file found shrunk fails with "Stream read error".
QImage decodeJpeg(std::span<const std::uint8_t> data, const JpegOptions &options, JpegDecodeWork *work = nullptr,
                  const FileBytes *file = nullptr, const JpegDecodeSplit &split = {});

// The same, written straight into the rows of `image`, which must be an
// RGB32 image of the output size (else a Failure, and `image` is left
// alone). A failure may leave the rows decoded before it.
void decodeJpegInto(std::span<const std::uint8_t> data, const JpegOptions &options, QImage &image,
                    JpegDecodeWork *work = nullptr, const FileBytes *file = nullptr, const JpegDecodeSplit &split = {});

// The output size libjpeg gives a frame dimension at a reduced scale
// (rounded up).
constexpr int scaledJpegDimension(int dimension, JpegScale scale)
{
    const int denominator = int(scale);
    return int((std::int64_t(dimension) + denominator - 1) / denominator);
}

// A JPEG picture: the file's bytes (mapped, as the loader had them) and its
// decoder settings. The pixels are decoded when the picture is first drawn
// or shown, then kept.
class JpegPicture final : public Picture {
public:
    // `data` lies in `file`.
    JpegPicture(std::shared_ptr<const FileBytes> file, std::span<const std::uint8_t> data, JpegFrameSize frame);

    PictureKind kind() const override { return PictureKind::Jpeg; }
    int width() const override;
    int height() const override;
    void drawOnto(Bitmap &target) const override;
    QImage displayImage() const override;

    const JpegOptions &options() const { return options_; }
    // Changing a setting drops the decoded pixels.
    void setOptions(const JpegOptions &options);
    // What the last decode did, finished or refused.
    const JpegDecodeWork &decodeWork() const { return work_; }

private:
    const QImage &decoded() const; // raises the decoder's Failure
    void rememberFailure(const auto &decode) const;

    std::shared_ptr<const FileBytes> file_;
    std::span<const std::uint8_t> data_;
    JpegFrameSize frame_;
    JpegOptions options_;
    mutable QImage decoded_;
    mutable std::optional<QString> decodeError_; // a refused decode is not retried
    mutable JpegDecodeWork work_;
};

// SetJPEGOptions: gives a JPEG picture the source view's decoder settings
// (kSourceJpegOptions); any other picture is left alone.
void applyJpegOptions(Picture &picture);
