#pragma once

#include "core/bitmap.h"
#include "core/pixel_rect.h"
#include "core/tool_state.h"
#include "extract/perspective_plan.h"
#include "extract/resample_quad.h"

#include <optional>
#include <span>

class Picture;

// How the texture's pixels are found in the source.
enum class TextureMapping {
    // Column by column between the quadrilateral's sides (ResampleQuad()):
    // TexWidth x TexHeight is x2 - x1 by y4 - y1.
    Sweep,
    // The homography of an upright rectangle onto the corners (warpPlanned()),
    // its size and proportions as `perspective` says (planPerspective()).
    Perspective,
};

// Everything an extraction may be asked besides its picture and corners.
// A field added here takes a default that keeps what the others give.
struct ExtractOptions {
    TextureMapping mapping = TextureMapping::Sweep;
    int threads = 0; // the mapping's threads; 0 takes the CPUs this process may use
    // For the perspective mapping: its choices, and the corners as decimals
    // (empty: the integer corners).
    PerspectiveOptions perspective;
    std::optional<QuadF> exactCorners;
    // The camera's focal length where the caller knows it (the window, from
    // the file it loaded); empty: the EXIF data of `picture`'s file, if any.
    std::optional<CameraFocal> cameraFocal;
};

// What a perspective extraction found beside its counts.
struct TextureReport {
    PerspectivePlan plan;
};

// The pixels of a `width` x `height` picture that `options.mapping` can
// read for `corners`: every sample position that lands in the texture,
// widened by the filter's reach, clipped to the picture. Empty when no
// sample lands on the picture; the whole picture when the mapping cannot
// bound its samples (a run that fails on its corners).
PixelRect textureSourceRegion(const Quad &corners, const ExtractOptions &options, int width, int height);

// The source rectangle `options.mapping` samples for `corners`, not
// clipped to any picture: empty when no sample lands in the texture, nothing
// when the mapping cannot bound its samples (the run fails on its corners,
// or its texture has no pixels) and always for the perspective mapping,
// whose region follows from its plan (perspectiveSampledRect()), made from
// the picture's size and metadata (the overload below).
std::optional<PixelRect> textureSampledRect(const Quad &corners, const ExtractOptions &options);

// What the perspective mapping plans with beside the corners and options:
// the picture's size, and the focal length its file's EXIF data give (read
// only where usesFileFocal() says; empty otherwise or when they give none).
struct PictureFacts {
    int width = 0;
    int height = 0;
    std::optional<CameraFocal> fileFocal;
};

// Whether the perspective mapping with `options` takes its focal length from
// the picture's file: neither the caller, --focal nor --aspect decides it.
bool usesFileFocal(const ExtractOptions &options);

// The facts of `picture` as loaded: its size, and with `readFileFocal` the
// focal length its file's EXIF data give for the orientation it stands in.
PictureFacts pictureFacts(const Picture &picture, bool readFileFocal);

// The perspective mapping's plan for `corners` on a picture as `facts`
// describe it, as extractTexture() makes it (planPerspective(), which
// raises its Failure).
PerspectivePlan planTexture(const Quad &corners, const ExtractOptions &options, const PictureFacts &facts);

// The source rectangle the mapping samples for `corners` on a picture as
// `facts` describe it, not clipped to it: for the sweep as above; for the
// perspective mapping that of its plan, or the whole picture where the plan
// cannot bound it. Nothing when the run fails on its corners or its plan.
std::optional<PixelRect> textureSampledRect(const Quad &corners, const ExtractOptions &options, const PictureFacts &facts);

// Step 1 of extractTexture(): the source bitmap the mapping reads, `picture`
// drawn as that step says, for `region` (within the picture) when the
// picture draws regions and `region` is not all of it.
Bitmap drawTextureSource(const Picture &picture, const PixelRect &region);
// The same for several regions (those of jobs sharing one picture): the
// pixels of each, or of the whole picture when together they cover it.
Bitmap drawTextureSource(const Picture &picture, std::span<const PixelRect> regions);

// Step 2 for the sweep: the texture of `corners` swept from `source` (as
// drawn by step 1).
ResampleCounts mapTexture(const Bitmap &source, const Quad &corners, const ExtractOptions &options, Bitmap &texture);

// Step 2 for the perspective mapping: the texture `plan` (planTexture())
// warps from `source`, drawn by step 1 for at least perspectiveSampledRect();
// the counts as extractTexture() gives them.
ResampleCounts mapPlannedTexture(const Bitmap &source, const PerspectivePlan &plan, const ExtractOptions &options,
                                 Bitmap &texture);

// The one extraction of the program, for the "Do it !" button, the single
// run and every job of a job list:
//  1. the source: `picture` drawn onto a white bitmap of its own size, as a
//     first load makes the window's source copy (pixels the picture leaves
//     unpainted stay white). A bitmap picture is opaque and covers that
//     bitmap exactly, so its own pixels are taken, shared and not copied; a
//     JPEG paints every pixel, so its bitmap is not made white first. A
//     picture that draws regions draws only textureSourceRegion() (for
//     the perspective mapping perspectiveSampledRect()) into a bitmap whose
//     other pixels take no memory: the texture is the same;
//  2. the texture: `corners` (complete, as the capture modes leave them)
//     mapped from that source as `options.mapping` says, into `texture`.
// `texture` is resized to the mapping's size; its pixels are reused when it
// has that size already and nothing else shares them, and every pixel is
// painted, by a sample or white. `picture` is not changed.
// Raises a Failure as the drawing and the mapping's failure rules say;
// `texture` then holds nothing a caller should show.
//
// The perspective mapping checks the corners' shape before anything else
// and gives the counts the window keeps for a texture of W x H pixels:
// W columns, and H + 1 samples in the last column (so ResultRows is H - 1,
// as for a swept rectangle); `report`, when given, receives its plan.
ResampleCounts extractTexture(const Picture &picture, const Quad &corners, const ExtractOptions &options,
                              Bitmap &texture, TextureReport *report = nullptr);
