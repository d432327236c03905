// Reads any bytes as a JPEG file and draws the picture, as the load does, at
// any size up to the pixel limit; the blocks its scans cost are checked
// against the input's size. The last byte picks the decoder settings for a
// quarter of the inputs, so that the grey, palette, scaled and DCT paths are
// reached too. Run it with -dict=fuzz/fuzz_jpeg.dict (the JPEG markers).
#include "core/bitmap.h"
#include "core/failure.h"
#include "fuzz_work.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/jpeg/jpeg_reader.h"

#include <cstddef>
#include <cstdint>

namespace {

JpegOptions optionsFrom(std::uint8_t selector)
{
    JpegOptions options = kSourceJpegOptions;
    if ((selector & 3) != 0)
        return options;
    options.fullColour = (selector & 4) == 0;
    options.grey = (selector & 8) != 0;
    options.blockSmoothing = (selector & 16) == 0;
    constexpr JpegScale scales[] = {JpegScale::Full, JpegScale::Half, JpegScale::Quarter, JpegScale::Eighth};
    options.scale = scales[(selector >> 5) & 3];
    options.dctMethod = (selector & 128) ? JpegDctMethod::Float : JpegDctMethod::FastInteger;
    return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const std::unique_ptr<Picture> picture = readJpegPicture(std::span(data, size));
        auto &jpeg = static_cast<JpegPicture &>(*picture);
        if (size > 0)
            jpeg.setOptions(optionsFrom(data[size - 1]));
        Bitmap target(picture->width(), picture->height());
        try {
            picture->drawOnto(target);
        } catch (const Failure &) {
        }
        checkWork(jpeg.decodeWork().scanBlocks, size, "JPEG scan blocks");
        (void)picture->displayImage();
    } catch (const Failure &) {
    }
    return 0;
}
