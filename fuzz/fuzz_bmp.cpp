// Feeds arbitrary bytes to the bitmap reader and draws what it accepts, at
// any size up to the pixel limit.
#include "core/bitmap.h"
#include "core/failure.h"
#include "fuzz_work.h"
#include "source/bmp/bmp_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const auto picture = readBmpPicture(std::span(data, size));
        checkWork(std::int64_t(picture->width()) * picture->height(), size, "bitmap pixels decoded");
        Bitmap target(picture->width(), picture->height());
        picture->drawOnto(target);
    } catch (const Failure &) {
    }
    return 0;
}
