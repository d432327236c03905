#include "source/bmp/dib_picture.h"

#include "core/failure.h"
#include "core/image_buffer.h"
#include "core/message_text.h"

DibPicture::DibPicture(KeptFileBytes dib, const DibHeader &header, std::uint64_t pixelsOffset,
                       const DibDecodeOptions &options)
    : dib_(std::move(dib)), header_(header), options_(options),
      prepared_(prepareDib(dib_.bytes, header_, pixelsOffset, options_))
{
    options_.file = dib_.file.get(); // converted rows are let go from it
}

void DibPicture::checkFileWhole() const
{
    // A file that shrank while mapped read as zeros from where it ends.
    if (dib_.file && dib_.file->shrank())
        throw Failure(kStreamReadError);
}

const BitmapPicture &DibPicture::converted() const
{
    if (!converted_) {
        QImage image = newImageBuffer(header_.width, header_.height,
                                      options_.keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull())
            throw Failure(outOfMemoryForBitmap(header_.width, header_.height));
        convertDib(prepared_, header_, options_, image, wholePicture(header_.width, header_.height));
        checkFileWhole();
        converted_.emplace(Bitmap(std::move(image)));
        // The pixels are all in the picture now.
        if (dib_.file)
            dib_.file->release(dib_.bytes);
        dib_ = {};
        options_.file = nullptr;
    }
    return *converted_;
}

void DibPicture::drawOnto(Bitmap &target) const
{
    converted().drawOnto(target);
}

void DibPicture::drawRegionOnto(Bitmap &target, const PixelRect &region) const
{
    drawRegionsOnto(target, std::span<const PixelRect>(&region, 1));
}

void DibPicture::drawRegionsOnto(Bitmap &target, std::span<const PixelRect> regions) const
{
    if (converted_ || target.width() != width() || target.height() != height() ||
        target.image().format() != (options_.keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32)) {
        drawOnto(target);
        return;
    }
    if (prepared_.rle) { // its stream is read from the start: once
        convertDib(prepared_, header_, options_, target.image(), wholePicture(width(), height()));
    } else {
        for (const PixelRect &region : regions)
            convertDib(prepared_, header_, options_, target.image(), region);
    }
    checkFileWhole();
}

QImage DibPicture::displayImage() const
{
    try {
        return converted().displayImage();
    } catch (const Failure &) {
        return {};
    }
}

Bitmap *DibPicture::surface()
{
    try {
        return const_cast<BitmapPicture &>(converted()).surface();
    } catch (const Failure &) {
        return nullptr;
    }
}
