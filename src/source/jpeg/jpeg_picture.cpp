#include "source/jpeg/jpeg_picture.h"

#include "core/failure.h"
#include "source/file_bytes.h"

#include <algorithm>
#include <cstring>

JpegPicture::JpegPicture(std::shared_ptr<const FileBytes> file, std::span<const std::uint8_t> data, JpegFrameSize frame)
    : file_(std::move(file)), data_(data), frame_(frame), orientation_(exifOrientation(data))
{
}

int JpegPicture::width() const
{
    return scaledJpegDimension(swapsSides(orientation()) ? frame_.height : frame_.width, options_.scale);
}

int JpegPicture::height() const
{
    return scaledJpegDimension(swapsSides(orientation()) ? frame_.width : frame_.height, options_.scale);
}

void JpegPicture::setAutoOrient(bool on)
{
    if (on == autoOrient_)
        return;
    const bool changes = orientation_ != kUprightOrientation;
    autoOrient_ = on;
    if (changes) {
        decoded_ = QImage();
        decodeError_.reset();
    }
}

void JpegPicture::setOptions(const JpegOptions &options)
{
    if (options == options_)
        return;
    options_ = options;
    decoded_ = QImage();
    decodeError_.reset();
}

// A refused decode is not tried again with the same settings.
void JpegPicture::rememberFailure(const auto &decode) const
{
    try {
        decode();
    } catch (const Failure &failure) {
        decodeError_ = failure.message();
        throw;
    }
}

const QImage &JpegPicture::decoded() const
{
    if (decodeError_)
        throw Failure(*decodeError_);
    if (decoded_.isNull())
        rememberFailure([this] {
            decoded_ = uprightImage(decodeJpeg(data_, options_, &work_, file_.get(), {decodePool_, {}}), orientation());
        });
    return decoded_;
}

void JpegPicture::drawOnto(Bitmap &target) const
{
    const bool covers = target.width() == width() && target.height() == height();
    if (covers && decoded_.isNull() && !decodeError_ && orientation() == kUprightOrientation) {
        // The first drawing onto a bitmap of the picture's size (what the
        // load does) decodes straight into its rows, which are then kept as
        // the decoded picture, shared until either side is written.
        rememberFailure([&] { decodeJpegInto(data_, options_, target.image(), &work_, file_.get(), {decodePool_, {}}); });
        decoded_ = target.image();
        return;
    }
    const QImage &image = decoded();
    if (target.isEmpty())
        return;
    // A JPEG is opaque: covering the whole target it replaces every pixel,
    // so the target may share the decoded pixels.
    if (covers) {
        target.image() = image;
        return;
    }
    const int w = std::min(target.width(), image.width());
    const int h = std::min(target.height(), image.height());
    for (int y = 0; y < h; ++y)
        std::memcpy(target.scanLine(y), image.constScanLine(y), std::size_t(w) * 4);
}

void JpegPicture::drawRegionOnto(Bitmap &target, const PixelRect &region) const
{
    drawRegionsOnto(target, std::span<const PixelRect>(&region, 1));
}

void JpegPicture::drawRegionsOnto(Bitmap &target, std::span<const PixelRect> regions) const
{
    if (decodeError_)
        throw Failure(*decodeError_);
    // A turned picture is decoded whole: its regions lie elsewhere in the file.
    if (!decoded_.isNull() || target.width() != width() || target.height() != height() ||
        orientation() != kUprightOrientation) {
        drawOnto(target);
        return;
    }
    // A refused region decode is the whole decode's refusal, so it is kept too.
    rememberFailure([&] {
        decodeJpegRegionsInto(data_, options_, regions, target.image(), &work_, file_.get(), {decodePool_, {}});
    });
}

QImage JpegPicture::displayImage() const
{
    try {
        return decoded();
    } catch (const Failure &) {
        return {};
    }
}

void keepStoredOrientation(Picture &picture)
{
    if (auto *jpeg = dynamic_cast<JpegPicture *>(&picture))
        jpeg->setAutoOrient(false);
}

int shownOrientation(const Picture &picture)
{
    const auto *jpeg = dynamic_cast<const JpegPicture *>(&picture);
    return jpeg ? jpeg->orientation() : kUprightOrientation;
}

void applyJpegOptions(Picture &picture)
{
    if (auto *jpeg = dynamic_cast<JpegPicture *>(&picture))
        jpeg->setOptions(kSourceJpegOptions);
}
