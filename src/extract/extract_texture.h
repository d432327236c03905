#pragma once

#include "core/bitmap.h"
#include "core/tool_state.h"
#include "extract/resample_quad.h"

class Picture;

// How the texture's pixels are found in the source.
enum class TextureMapping {
    // Column by column between the quadrilateral's sides (ResampleQuad()):
    // TexWidth x TexHeight is x2 - x1 by y4 - y1.
    Sweep,
};

// Everything an extraction may be asked besides its picture and corners.
// A field added here takes a default that keeps what the others give.
struct ExtractOptions {
    TextureMapping mapping = TextureMapping::Sweep;
    int threads = 0; // the mapping's threads; 0 takes the CPUs this process may use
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
ResampleCounts extractTexture(const Picture &picture, const Quad &corners, const ExtractOptions &options,
                              Bitmap &texture);
