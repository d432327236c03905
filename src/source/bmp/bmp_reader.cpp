#include "source/bmp/bmp_reader.h"

#include "core/failure.h"
#include "core/message_text.h"
#include "source/bmp/dib_decoder.h"
#include "source/bmp/dib_header.h"
#include "source/bmp/dib_picture.h"
#include "source/byte_cursor.h"
#include "source/file_bytes.h"

namespace {

constexpr DibMessages kBmpMessages{kStreamReadError, kBitmapNotValid};

// BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixels.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint8_t kSignature[2] = {'B', 'M'};

} // namespace

std::unique_ptr<Picture> readBmpPicture(const ReaderInput &input)
{
    const std::span<const std::uint8_t> data = input.bytes;
    // An empty file is an empty bitmap, as the toolkit's bitmaps load it.
    if (data.empty())
        return std::make_unique<BitmapPicture>();
    for (std::size_t i = 0; i < std::min(data.size(), sizeof kSignature); ++i)
        if (data[i] != kSignature[i])
            throw Failure(kBitmapNotValid);

    ByteCursor file(data);
    file.skip(sizeof kSignature + 4 + 4); // signature, file size (often wrong; not needed), reserved
    const std::uint32_t pixelsOffset = file.u32();
    if (!file.ok())
        throw Failure(kStreamReadError);

    const auto dib = data.subspan(kFileHeaderBytes);
    const DibHeader header = readDibHeader(dib, kBmpMessages);
    if (pixelsOffset < kFileHeaderBytes)
        throw Failure(kBitmapNotValid);
    // Checked whole here, converted when drawn.
    return std::make_unique<DibPicture>(input.keep(dib), header, pixelsOffset - kFileHeaderBytes,
                                        DibDecodeOptions{kBmpMessages, false});
}

std::optional<PictureProbe> probeBmpPicture(std::span<const std::uint8_t> header)
{
    if (header.size() <= kFileHeaderBytes)
        return std::nullopt;
    try {
        const DibHeader dib = readDibHeader(header.subspan(kFileHeaderBytes), DibMessages{"", ""});
        return PictureProbe{PictureKind::Bitmap, dib.width, dib.height};
    } catch (const Failure &) {
        return std::nullopt;
    }
}
