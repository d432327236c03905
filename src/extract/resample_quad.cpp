#include "extract/resample_quad.h"

#include "core/failure.h"
#include "core/image_buffer.h"
#include "core/message_text.h"
#include "extract/quad_sweep.h"
#include "extract/sweep_plan.h"

#include <QImage>

namespace {

// `result` at the texture's size. The sweep paints every pixel, by a sample
// or white, so a bitmap of that size that nothing else shares is reused
// as it is and a new one is not filled first.
void sizeResult(Bitmap &result, int width, int height)
{
    if (result.width() == width && result.height() == height && !result.isEmpty() && result.image().isDetached())
        return;
    result = Bitmap();
    if (width > 0 && height > 0) {
        QImage image = newImageBuffer(width, height, QImage::Format_RGB32);
        if (image.isNull())
            throw Failure(outOfMemoryForBitmap(width, height));
        result = Bitmap(std::move(image));
    } else {
        // Width, then height: a negative size is refused unless the other is 0.
        result.setWidth(width);
        result.setHeight(height);
    }
}

} // namespace

ResampleCounts ResampleQuad(const Quad &corners, const Bitmap &source, Bitmap &result, int threads)
{
    const sweep::Setup setup = sweep::makeSetup(corners);
    // A shared copy keeps the source alive should it be `result` itself.
    const Bitmap sourcePixels = source;
    // Every run yields a white bitmap where it writes nothing, so columns
    // that no sweep reaches never show an earlier texture.
    sizeResult(result, int(setup.texWidth), int(setup.texHeight));
    return sweep::sweepQuad(setup, sourcePixels, result, threads);
}
