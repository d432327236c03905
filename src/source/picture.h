#pragma once

#include "core/bitmap.h"
#include "core/pixel_rect.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <span>

// The window's five kinds, then those flatora-extract reads beside them.
enum class PictureKind { Bitmap, Jpeg, Icon, Metafile, EnhancedMetafile, Png, Tiff, WebP };

// What a file's first bytes tell of its picture before the file is read.
struct PictureProbe {
    PictureKind kind = PictureKind::Bitmap;
    int width = 0;
    int height = 0;
    // Bytes the reader's decoding holds at once beside the picture's own
    // pixels (a turned copy, a decoder's buffers of whole frames).
    std::uint64_t decodeBytes = 0;
};

// A loaded picture as an image control holds it: its kind, its size, and the
// ability to draw itself onto a bitmap. Only a bitmap picture has a drawing
// surface (what the capture modes draw their markers on).
class Picture {
public:
    virtual ~Picture() = default;

    virtual PictureKind kind() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Paints the picture onto `target` at (0, 0) at its own size. Pixels it
    // leaves unpainted (icon transparency, metafile background) keep their
    // colour. May raise a Failure (a JPEG whose data the decoder refuses).
    virtual void drawOnto(Bitmap &target) const = 0;

    // Whether drawRegionOnto() paints less than the whole picture.
    virtual bool drawsRegions() const { return false; }

    // Paints at least the pixels of `region` (within the picture) onto
    // `target`, a bitmap of the picture's size, exactly as drawOnto() paints
    // them; pixels outside it may be left as they are. What the drawing
    // fails with does not depend on `region`, but for what the picture's
    // reader says it cannot see without decoding the rest.
    virtual void drawRegionOnto(Bitmap &target, const PixelRect &region) const
    {
        (void)region;
        drawOnto(target);
    }

    // The same for several regions (the pixels of each); by default their
    // bounding box.
    virtual void drawRegionsOnto(Bitmap &target, std::span<const PixelRect> regions) const
    {
        PixelRect bounds;
        for (const PixelRect &r : regions)
            bounds = bounds.unitedWith(r);
        drawRegionOnto(target, bounds);
    }

    // What a view shows: premultiplied ARGB or RGB32, transparent where the
    // picture paints nothing; a null image when it cannot be rendered.
    // Never raises. May be cached by the picture.
    virtual QImage displayImage() const = 0;

    // The bytes of the file the picture was read from, where it keeps them
    // (a JPEG, for its metadata); empty otherwise.
    virtual std::span<const std::uint8_t> fileData() const { return {}; }

    // The drawing surface; nullptr for every kind but a bitmap.
    virtual Bitmap *surface() { return nullptr; }
    const Bitmap *surface() const { return const_cast<Picture *>(this)->surface(); }
};

// A picture that is a bitmap: what BMP files load as, and what the result
// view holds; also the pixels a PNG, TIFF or WebP file decodes to, under
// the kind of its file.
class BitmapPicture final : public Picture {
public:
    BitmapPicture() = default;
    explicit BitmapPicture(Bitmap bitmap, PictureKind kind = PictureKind::Bitmap)
        : bitmap_(std::move(bitmap)), kind_(kind)
    {
    }

    PictureKind kind() const override { return kind_; }
    int width() const override { return bitmap_.width(); }
    int height() const override { return bitmap_.height(); }
    void drawOnto(Bitmap &target) const override;
    QImage displayImage() const override { return bitmap_.image(); }
    Bitmap *surface() override { return &bitmap_; }

private:
    Bitmap bitmap_;
    PictureKind kind_ = PictureKind::Bitmap;
};

