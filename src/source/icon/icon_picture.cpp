#include "source/icon/icon_picture.h"

#include <QPainter>

IconPicture::IconPicture(QImage image)
    : image_(image.format() == QImage::Format_ARGB32_Premultiplied
                 ? std::move(image)
                 : image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
{
}

void IconPicture::drawOnto(Bitmap &target) const
{
    if (image_.isNull() || target.isEmpty())
        return;
    QPainter painter(&target.image());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, image_);
}
