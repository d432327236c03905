#include "source/picture.h"

#include <QPainter>

void BitmapPicture::drawOnto(Bitmap &target) const
{
    if (bitmap_.isEmpty() || target.isEmpty())
        return;
    QPainter painter(&target.image());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, bitmap_.image());
}
