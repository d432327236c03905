#pragma once

// The work bound every fuzz target checks. The targets read with the real
// limits (pictures up to the pixel limit, metafiles played onto their whole
// picture), and each reads the work the reader counted against its own
// budget: the blocks of a JPEG's scans, a metafile playback's charges, the
// pixels a bitmap or icon decodes. An input whose count exceeds what its size
// may buy is a finding: a budget that lets a few bytes cause unbounded work.
// Work the budgets do not count shows as libFuzzer's timeouts and memory
// failures instead.
#include "core/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Any input may cost a picture at the pixel limit; beyond that, every 12
// bytes may buy at most one such picture more: the smallest records that
// fill a whole picture take 14 (a WMF rectangle).
constexpr std::int64_t kWorkFloor = kMaxBitmapPixels;
constexpr std::int64_t kBytesPerFullPicture = 12;

inline void checkWork(std::int64_t work, std::size_t size, const char *counter)
{
    const std::int64_t allowed = kWorkFloor + std::int64_t(size) * (kMaxBitmapPixels / kBytesPerFullPicture);
    if (work < 0 || work > allowed) {
        std::fprintf(stderr, "fuzz: %s counted %lld for %zu bytes of input (at most %lld)\n", counter,
                     static_cast<long long>(work), size, static_cast<long long>(allowed));
        std::abort();
    }
}

} // namespace
