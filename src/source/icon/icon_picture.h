#pragma once

#include "source/picture.h"

#include <QImage>

// A picture loaded from an icon file: the one entry shown, with its
// transparency. It has no drawing surface.
class IconPicture final : public Picture {
public:
    // Kept as Format_ARGB32_Premultiplied; an image in that format is kept
    // as it is, without a copy.
    explicit IconPicture(QImage image);

    PictureKind kind() const override { return PictureKind::Icon; }
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    // Composites the icon over the target, so transparent pixels leave it as it was.
    void drawOnto(Bitmap &target) const override;
    QImage displayImage() const override { return image_; }

private:
    QImage image_;
};
