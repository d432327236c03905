// Feeds arbitrary bytes to the bitmap reader and draws what it accepts.
#include "app/core/bitmap.h"
#include "app/core/failure.h"
#include "source/dib_header.h"
#include "source/readers.h"

#include <cstddef>
#include <cstdint>

namespace {

// A few hundred bytes of RLE data may rightly declare a picture at the pixel
// limit; filling a gigabyte on every such input would leave the fuzzer a few
// hundred runs a second. Larger pictures are only read up to their header
// here (the unit tests load them in full); smaller ones are decoded and drawn.
constexpr std::int64_t kMaxDecodedPixels = std::int64_t(1) << 20;
constexpr std::size_t kFileHeaderBytes = 14;

bool declaresHugePicture(const std::uint8_t *data, std::size_t size)
{
    if (size <= kFileHeaderBytes)
        return false;
    try {
        const DibHeader header = readDibHeader({data + kFileHeaderBytes, size - kFileHeaderBytes}, {"", ""});
        return std::int64_t(header.width) * header.height > kMaxDecodedPixels;
    } catch (const Failure &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (declaresHugePicture(data, size))
        return 0;
    try {
        const auto picture = readBmpPicture({data, size});
        Bitmap target(picture->width(), picture->height());
        picture->drawOnto(target);
    } catch (const Failure &) {
    }
    return 0;
}
