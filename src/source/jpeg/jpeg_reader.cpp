#include "source/jpeg/jpeg_reader.h"

#include "source/file_bytes.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_picture.h"

std::unique_ptr<Picture> readJpegPicture(std::span<const std::uint8_t> data)
{
    // The loader's mapping of the file is kept rather than a copy of it.
    KeptFileBytes kept = CurrentFileBytes::keep(data);
    const JpegFrameSize frame = readJpegFrameSize(kept.bytes, kept.file.get());
    return std::make_unique<JpegPicture>(std::move(kept.file), kept.bytes, frame);
}
