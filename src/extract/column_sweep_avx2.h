#pragma once

// The sweep's AVX2 kernel, on x86 processors that have it.

#include "extract/column_sweep_block.h"

#if defined(__x86_64__) || defined(__i386__)
#define FLATORA_SWEEP_AVX2 1
#endif

#ifdef FLATORA_SWEEP_AVX2
namespace sweep {

// An AdvanceBlock that takes each vector of 8 lanes in AVX2 registers.
void advanceBlockAvx2(Block &b, const Setup &setup, const SourcePixels &src, const TargetPixels &dst,
                      std::int64_t rowEnd);

bool cpuHasAvx2();

} // namespace sweep
#endif
