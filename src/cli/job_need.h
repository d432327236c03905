#pragma once

#include "cli/arguments.h"
#include "cli/job_list.h"

#include <cstdint>
#include <optional>
#include <span>

// Bytes reserved for a picture whose size the header does not give simply
// (icons, metafiles) or cannot be read: the largest picture a load makes.
inline constexpr std::uint64_t kUnknownPictureBytes = std::uint64_t(kMaxBitmapPixels) * 4;

// What a job's own data can take at once: the source picture's pixels that
// its drawing writes (drawnSourceBytes() for the region the job samples,
// planned on the size and EXIF data the file's header gives: for a kind
// that draws regions about that region's, else the whole picture at 4 bytes
// a pixel) and what its reader's decoding holds beside them
// (PictureProbe::decodeBytes, and a JPEG decoder's own memory), the
// texture's pixels (from the corners; for a PNG also its compressed file,
// made whole before the save), and the file read whole, counted twice (the
// loader's buffer and a reader's copy may coexist). Reads only the start of
// the source; a file that cannot
// be read counts as empty (its job fails at the load).
std::uint64_t jobMemoryNeed(const ExtractRequest &request);

// Its two parts: the source's (picture and file) and the texture's.
struct JobMemoryParts {
    std::uint64_t source = 0;
    std::uint64_t texture = 0;
};
JobMemoryParts jobMemoryParts(const ExtractRequest &request);

// The source's part for `jobs`, which name one source and share its
// picture, drawn once for the union of their regions (reserved once): as
// jobMemoryParts() counts it for those regions together, a job that samples
// nothing (it fails on its corners or its plan) adding none.
std::uint64_t sharedSourceNeed(std::span<const Job> jobs);

// Whether the source's kind (by its extension) gives its picture size in a
// header that is cheap to read: bitmaps and JPEGs.
bool headerGivesPictureSize(const QString &source);

// The source part alone: the pixels `header` (the file's first bytes) says
// the picture has; empty when the kind's header gives no size or the header
// is refused (or cut short).
std::optional<std::uint64_t> sourcePixelsFromHeader(const QString &source, std::span<const std::uint8_t> header);

struct PictureSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The picture's width and height as `header` gives them (see sourcePixelsFromHeader).
std::optional<PictureSize> pictureSizeFromHeader(const QString &source, std::span<const std::uint8_t> header);

// The texture's size that `request`'s corners give; 0 x 0 when they give
// none (a width or height not above 0, or beyond the picture limit). A
// perspective texture's size is planned on `picture` (its size from the
// header; a JPEG's sides swapped when its EXIF Orientation turns it a
// quarter and the request keeps it upright), with the focal length
// `header`'s EXIF data give, if any.
using TextureSize = PictureSize;
TextureSize textureSize(const ExtractRequest &request, const std::optional<PictureSize> &picture = std::nullopt,
                        std::span<const std::uint8_t> header = {});
std::uint64_t texturePixels(const ExtractRequest &request);
