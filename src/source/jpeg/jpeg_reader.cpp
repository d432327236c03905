#include "source/jpeg/jpeg_reader.h"

#include "core/failure.h"
#include "source/file_bytes.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_picture.h"

std::unique_ptr<Picture> readJpegPicture(const ReaderInput &input)
{
    // The loader's mapping of the file is kept rather than a copy of it.
    KeptFileBytes kept = input.keep();
    const JpegFrameSize frame = readJpegFrameSize(kept.bytes, kept.file.get());
    return std::make_unique<JpegPicture>(std::move(kept.file), kept.bytes, frame);
}

std::optional<PictureProbe> probeJpegPicture(std::span<const std::uint8_t> header)
{
    try {
        const JpegFrameSize frame = readJpegFrameSize(header);
        return PictureProbe{PictureKind::Jpeg, frame.width, frame.height};
    } catch (const Failure &) {
        return std::nullopt;
    }
}
