#include "source/picture.h"

#include <QPainter>

void BitmapPicture::drawOnto(Bitmap &target) const
{
    if (bitmap_.isEmpty() || target.isEmpty())
        return;
    // Opaque (RGB32) and covering the whole target, the drawing replaces
    // every pixel: the target shares the picture's pixels instead, copied
    // only should either be written later.
    if (target.width() == bitmap_.width() && target.height() == bitmap_.height() &&
        bitmap_.image().format() == QImage::Format_RGB32) {
        target = bitmap_;
        return;
    }
    QPainter painter(&target.image());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, bitmap_.image());
}
