#pragma once

#include "source/bmp/dib_decoder.h"
#include "source/bmp/dib_header.h"
#include "source/file_bytes.h"
#include "source/picture.h"

#include <optional>

// A bitmap picture read from a BMP file whose pixels are converted when they
// are first needed: all of them for drawOnto() and the drawing surface, then
// kept (and the file let go), or only a region's for drawRegionOnto(). The
// file was checked whole when it was read, so the conversion fails only
// when the file has shrunk meanwhile ("Stream read error").
class DibPicture final : public Picture {
public:
    // `dib` starts with the information header `header` and lies in `file`.
    DibPicture(KeptFileBytes dib, const DibHeader &header, std::uint64_t pixelsOffset, const DibDecodeOptions &options);

    PictureKind kind() const override { return PictureKind::Bitmap; }
    int width() const override { return header_.width; }
    int height() const override { return header_.height; }
    void drawOnto(Bitmap &target) const override;
    bool drawsRegions() const override { return !converted_; }
    void drawRegionOnto(Bitmap &target, const PixelRect &region) const override;
    void drawRegionsOnto(Bitmap &target, std::span<const PixelRect> regions) const override;
    QImage displayImage() const override;
    Bitmap *surface() override;

    // Converts every pixel now, if not done yet; may raise as drawOnto().
    void convertWhole() const { converted(); }

private:
    const BitmapPicture &converted() const;
    void checkFileWhole() const;

    mutable KeptFileBytes dib_;
    DibHeader header_;
    mutable DibDecodeOptions options_; // its file goes with the bytes once all are converted
    PreparedDib prepared_;
    mutable std::optional<BitmapPicture> converted_;
};
