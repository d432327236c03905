#pragma once

// The source pixels a sweep can read: what a caller needs to decode of the
// source before it sweeps.

#include "core/pixel_rect.h"
#include "extract/sweep_plan.h"

#include <optional>

namespace sweep {

// A rectangle holding every source position whose sample lands in the
// texture (columns below TexWidth, rows below TexHeight), in source
// coordinates and not clipped to any picture; empty when no sample lands.
// Samples beyond it are dropped by the texture's bounds, so reading them is
// never needed (nor are columns from TexWidth on). Each column's extent is taken from its start and its steps,
// widened by the most that TexHeight float additions can drift. Nothing
// when the sweep fails or is refused somewhere (its result is not kept
// then), for a texture of no pixels, or when a bound would pass 2^30: the
// caller takes the whole source.
std::optional<PixelRect> sampledRect(const Setup &setup);

} // namespace sweep
