// Reads any bytes as a PNG file, at any size up to the pixel limit; the
// pixels decoded are checked against the input's size. Run it with
// -dict=fuzz/fuzz_png.dict.
#include "core/failure.h"
#include "fuzz_work.h"
#include "source/png/png_decode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const QImage image = decodePng({data, size});
        checkWork(std::int64_t(image.width()) * image.height(), size, "pixels decoded");
    } catch (const Failure &) {
    }
    return 0;
}
