#include "source/metafile/metafile_picture.h"

#include "core/failure.h"
#include "core/message_text.h"
#include "source/file_bytes.h"
#include "source/metafile/metafile_device.h"

#include <QPainter>

#include <new>

MetafilePicture::MetafilePicture(PictureKind kind, int width, int height, MetafileScript script,
                                 MetafilePlayer player)
    : kind_(kind), width_(width), height_(height), script_(std::move(script)), player_(player)
{
}

void MetafilePicture::render(QImage &image, std::int64_t dibPixelBudget) const
{
    if (image.isNull() || width_ <= 0 || height_ <= 0)
        return;
    QPainter painter(&image);
    if (!painter.isActive())
        return;
    painter.setClipRect(QRect(0, 0, width_, height_));
    MetafileDevice device(&painter, script_.deviceToPicture, script_.devicePixelsPerMm, dibPixelBudget);
    device.setRecordFile(script_.file.get());
    device.state().mapping = script_.initialMapping;
    player_(script_, device);
    lastPlaybackWork_ = device.workSpent();
    lastPlaybackStopped_ = device.exhausted();
}

void MetafilePicture::drawOnto(Bitmap &target) const
{
    if (target.isEmpty())
        return;
    render(target.image());
    // Records are read from the file mapped at the load: one that has shrunk
    // since reads as zeros from where it now ends.
    if (script_.file && script_.file->shrank())
        throw Failure(kStreamReadError);
}

QImage MetafilePicture::displayImage() const
{
    if (displayReady_)
        return display_;
    displayReady_ = true;
    if (width_ <= 0 || height_ <= 0)
        return display_;
    try {
        QImage image(width_, height_, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return display_;
        image.fill(Qt::transparent);
        render(image);
        display_ = std::move(image);
    } catch (const std::bad_alloc &) {
        display_ = QImage();
    }
    return display_;
}

QRectF metafileDrawnBounds(const MetafileScript &script, MetafilePlayer player)
{
    MetafileDevice device(nullptr, QTransform(), script.devicePixelsPerMm);
    device.state().mapping = script.initialMapping;
    player(script, device);
    return device.drawnBounds();
}
