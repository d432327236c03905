#include "extract/resample_quad.h"

#include "extract/quad_sweep.h"
#include "extract/sweep_plan.h"

ResampleCounts ResampleQuad(const Quad &corners, const Bitmap &source, Bitmap &result, int threads)
{
    const sweep::Setup setup = sweep::makeSetup(corners);
    // A shared copy keeps the source alive should it be `result` itself.
    const Bitmap sourcePixels = source;
    // Every run starts from a white bitmap of the new size, so columns that
    // no sweep reaches never show an earlier texture.
    result = Bitmap();
    result.setWidth(int(setup.texWidth));
    result.setHeight(int(setup.texHeight));
    return sweep::sweepQuad(setup, sourcePixels, result, threads);
}
