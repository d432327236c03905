#pragma once

#include "source/metafile_mapping.h"
#include "source/picture.h"

#include <QImage>
#include <QSizeF>
#include <QTransform>

#include <cstdint>
#include <span>
#include <vector>

class MetafileDevice;

// Most records one playback runs; records beyond are not read. Together with
// the bounded record sizes this bounds the work a small file can cause.
inline constexpr std::size_t kMaxPlaybackRecords = std::size_t(1) << 20;

// Where one record lies in the file's bytes, header included.
struct MetafileRecord {
    std::uint32_t type = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A metafile as its reader leaves it: the file's bytes, its framed records
// and how to set up the device for playback.
struct MetafileScript {
    std::vector<std::uint8_t> bytes;
    std::vector<MetafileRecord> records;
    QTransform deviceToPicture;    // recording device pixels to picture pixels
    QSizeF devicePixelsPerMm;      // the recording device's resolution
    MetafileMapping initialMapping;

    std::span<const std::uint8_t> recordBytes(const MetafileRecord &record) const
    {
        return std::span(bytes).subspan(record.offset, record.size);
    }
};

// Plays every record of `script` onto `device`.
using MetafilePlayer = void (*)(const MetafileScript &script, MetafileDevice &device);

// A Windows metafile or enhanced metafile. It has no drawing surface; drawing
// it plays its records with QPainter.
class MetafilePicture final : public Picture {
public:
    MetafilePicture(PictureKind kind, int width, int height, MetafileScript script, MetafilePlayer player);

    PictureKind kind() const override { return kind_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void drawOnto(Bitmap &target) const override;
    QImage displayImage() const override;

    // Plays the records onto `image` (RGB32 or premultiplied ARGB) at (0, 0),
    // clipped to the picture's own size.
    void render(QImage &image) const;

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
