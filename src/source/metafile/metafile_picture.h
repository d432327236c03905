#pragma once

#include "source/metafile/metafile_dib.h"
#include "source/metafile/metafile_mapping.h"
#include "source/metafile/metafile_records.h"
#include "source/picture.h"

#include <QImage>
#include <QSizeF>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <span>

class FileBytes;
class MetafileDevice;

// A metafile as its reader leaves it: the file's bytes (the loader's
// mapping, kept rather than copied) and how to set up the device for
// playback. Its records are framed as they are played.
struct MetafileScript {
    std::shared_ptr<const FileBytes> file;
    std::span<const std::uint8_t> bytes; // the metafile, in `file`
    std::size_t firstRecord = 0;         // where the records after the header begin
    MetafileFormat format = MetafileFormat::Emf;
    QTransform deviceToPicture;    // recording device pixels to picture pixels
    QSizeF devicePixelsPerMm;      // the recording device's resolution
    MetafileMapping initialMapping;

    MetafileRecords records() const { return MetafileRecords(bytes, firstRecord, format, file.get()); }
};

// Plays every record of `script` onto `device`.
using MetafilePlayer = void (*)(const MetafileScript &script, MetafileDevice &device);

// A Windows metafile or enhanced metafile. It has no drawing surface; drawing
// it plays its records with QPainter. Drawing fails with "Stream read error"
// when the file has shrunk since it was loaded.
class MetafilePicture final : public Picture {
public:
    MetafilePicture(PictureKind kind, int width, int height, MetafileScript script, MetafilePlayer player);

    PictureKind kind() const override { return kind_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void drawOnto(Bitmap &target) const override;
    QImage displayImage() const override;

    // Plays the records onto `image` (RGB32 or premultiplied ARGB) at (0, 0),
    // clipped to the picture's own size; the bitmaps of all its records
    // together decode at most `dibPixelBudget` pixels.
    void render(QImage &image, std::int64_t dibPixelBudget = kMaxPlaybackDibPixels) const;

    // The work the last playback charged its budget (kMaxPlaybackWork), and
    // whether the budget stopped it.
    std::int64_t lastPlaybackWork() const { return lastPlaybackWork_; }
    bool lastPlaybackStopped() const { return lastPlaybackStopped_; }

private:
    PictureKind kind_;
    int width_;
    int height_;
    MetafileScript script_;
    MetafilePlayer player_;
    mutable QImage display_;
    mutable bool displayReady_ = false;
    mutable std::int64_t lastPlaybackWork_ = 0;
    mutable bool lastPlaybackStopped_ = false;
};

// The bounds, in recording device pixels, of what `script` draws when played
// with its initial mapping and an identity map to pixels; null when it draws
// nothing.
QRectF metafileDrawnBounds(const MetafileScript &script, MetafilePlayer player);
