#include "extract/extract_texture.h"

#include "core/image_buffer.h"
#include "source/picture.h"

#include <QImage>

#include <stdexcept>

namespace {

Bitmap drawnOntoWhite(const Picture &picture)
{
    if (const Bitmap *pixels = picture.surface();
        pixels && pixels->width() == picture.width() && pixels->height() == picture.height())
        return *pixels;
    if (picture.kind() == PictureKind::Jpeg && picture.width() > 0 && picture.height() > 0)
        if (QImage buffer = newImageBuffer(picture.width(), picture.height(), QImage::Format_RGB32); !buffer.isNull()) {
            Bitmap target(std::move(buffer));
            picture.drawOnto(target);
            return target;
        }
    Bitmap target(picture.width(), picture.height());
    picture.drawOnto(target);
    return target;
}

} // namespace

ResampleCounts extractTexture(const Picture &picture, const Quad &corners, const ExtractOptions &options,
                              Bitmap &texture)
{
    const Bitmap source = drawnOntoWhite(picture);
    switch (options.mapping) {
    case TextureMapping::Sweep:
        return ResampleQuad(corners, source, texture, options.threads);
    }
    throw std::invalid_argument("extractTexture: unknown texture mapping");
}
