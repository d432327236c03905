// Feeds arbitrary bytes to the icon reader and draws what it accepts.
#include "core/bitmap.h"
#include "core/failure.h"
#include "fuzz_work.h"
#include "source/icon/ico_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const auto picture = readIconPicture(std::span(data, size));
        checkWork(std::int64_t(picture->width()) * picture->height(), size, "icon pixels decoded");
        Bitmap target(picture->width(), picture->height());
        target.fill(0xff808080u);
        picture->drawOnto(target);
        (void)picture->displayImage();
    } catch (const Failure &) {
    }
    return 0;
}
