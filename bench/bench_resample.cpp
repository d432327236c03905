// ResampleQuad against a plain copy of the same number of pixels, in
// nanoseconds per texture pixel, on one thread and on all of them.
#include "bench_pattern.h"
#include "extract/column_sweep.h"
#include "extract/resample_quad.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSourceWidth = 6000;
constexpr int kSourceHeight = 4000;
constexpr int kTextureWidth = 4000;
constexpr int kTextureHeight = 3000;

const Bitmap &source()
{
    static const Bitmap bitmap = bench::patternBitmap(kSourceWidth, kSourceHeight);
    return bitmap;
}

// 4000 x 3000 textures: the rectangle, a slanted parallelogram and a
// four-point shape whose bottom edge is wider than its top edge.
const Quad kRectangle{{{1000, 500}, {5000, 500}, {5000, 3500}, {1000, 3500}}};
const Quad kParallelogram{{{1000, 500}, {5000, 800}, {4700, 3800}, {700, 3500}}};
const Quad kFourPoint{{{1000, 500}, {5000, 700}, {5300, 3600}, {800, 3500}}};

// Time per texture pixel: as a counter (printed in seconds with an SI
// prefix) and as a label in nanoseconds.
void setPixelFigures(benchmark::State &state, double pixels, std::chrono::steady_clock::duration elapsed)
{
    state.counters["time_per_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double ns = std::chrono::duration<double, std::nano>(elapsed).count();
    char label[64];
    std::snprintf(label, sizeof label, "%.3f ns/pixel", ns / double(state.iterations()) / pixels);
    state.SetLabel(label);
}

void BM_Resample(benchmark::State &state, const Quad &corners, int threads, bool vector)
{
    const Bitmap &src = source();
    sweep::setVectorKernelEnabled(vector);
    Bitmap result;
    ResampleQuad(corners, src, result, threads); // warm: the texture's memory is in place
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const ResampleCounts counts = ResampleQuad(corners, src, result, threads);
        benchmark::DoNotOptimize(counts);
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    sweep::setVectorKernelEnabled(true);
    setPixelFigures(state, double(result.width()) * result.height(), elapsed);
}

void BM_PlainCopy(benchmark::State &state)
{
    const std::size_t bytes = std::size_t(kTextureWidth) * kTextureHeight * 4;
    std::vector<char> from(bytes, 1), to(bytes, 2);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setPixelFigures(state, double(kTextureWidth) * kTextureHeight, std::chrono::steady_clock::now() - start);
}

} // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, rectangle_1thread, kRectangle, 1, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, parallelogram_1thread, kParallelogram, 1, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, fourpoint_1thread, kFourPoint, 1, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, rectangle_allthreads, kRectangle, 0, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, parallelogram_allthreads, kParallelogram, 0, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, fourpoint_allthreads, kFourPoint, 0, true)->Unit(benchmark::kMillisecond)->UseRealTime();
// The portable kernel, for comparison.
BENCHMARK_CAPTURE(BM_Resample, parallelogram_1thread_portable, kParallelogram, 1, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Resample, fourpoint_1thread_portable, kFourPoint, 1, false)->Unit(benchmark::kMillisecond)->UseRealTime();


BENCHMARK_MAIN();
