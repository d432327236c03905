#pragma once

#include "core/bitmap.h"
#include "core/tool_state.h"
#include "extract/perspective_plan.h"
#include "extract/resample_quad.h"

#include <optional>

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

// The one extraction of the program, for the "Do it !" button, the single
// run and every job of a job list:
//  1. the source: `picture` drawn onto a white bitmap of its own size, as a
//     first load makes the window's source copy (pixels the picture leaves
//     unpainted stay white). A bitmap picture is opaque and covers that
//     bitmap exactly, so its own pixels are taken, shared and not copied; a
//     JPEG paints every pixel, so its bitmap is not made white first;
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
