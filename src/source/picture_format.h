#pragma once

#include "source/file_bytes.h"
#include "source/picture.h"

#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// Reads a whole file: checks every size and offset against its bytes, and
// raises a Failure with the user-facing message when the data cannot be read.
using PictureReader = std::unique_ptr<Picture> (*)(const ReaderInput &input);

// One picture format: the file name extensions that choose it
// (case-insensitive; the file's content plays no part in the choice), what
// its header tells, and its reader.
struct PictureFormat {
    std::span<const QLatin1StringView> extensions;
    PictureKind kind;
    // The picture's size from the file's first bytes; nothing when they are
    // refused or cut short. Null for a format whose header does not give
    // its size cheaply (icons, metafiles).
    std::optional<PictureProbe> (*probe)(std::span<const std::uint8_t> header);
    PictureReader read;
};

// Which formats a load takes: the window's (BMP, JPEG, icon, Windows and
// enhanced metafile), or those and the ones flatora-extract reads beside
// them (PNG, TIFF, WebP).
enum class PictureFormats { Window, Extract };

// The format, of `formats`, whose extensions hold `extension`; null when
// none does.
const PictureFormat *pictureFormatFor(const QString &extension, PictureFormats formats = PictureFormats::Window);

