// ResampleQuad against a plain copy of the same number of pixels, in
// nanoseconds per texture pixel, on one thread and on all of them.
#include "extract/column_sweep.h"
#include "extract/resample_quad.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kSourceWidth = 6000;
constexpr int kSourceHeight = 4000;
constexpr int kTextureWidth = 4000;
constexpr int kTextureHeight = 3000;

const Bitmap &source()
{
    static const Bitmap bitmap = [] {
        Bitmap b(kSourceWidth, kSourceHeight);
        for (int y = 0; y < kSourceHeight; ++y) {
            QRgb *row = b.scanLine(y);
            for (int x = 0; x < kSourceWidth; ++x)
                row[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) >> 4 & 0xff);
        }
        return b;
    }();
    return bitmap;
}

// 4000 x 3000 textures: the rectangle, a slanted parallelogram and a
// four-point shape whose bottom edge is wider than its top edge.
const Quad kRectangle{{{1000, 500}, {5000, 500}, {5000, 3500}, {1000, 3500}}};
const Quad kParallelogram{{{1000, 500}, {5000, 800}, {4700, 3800}, {700, 3500}}};
const Quad kFourPoint{{{1000, 500}, {5000, 700}, {5300, 3600}, {800, 3500}}};

void setPixelCounter(benchmark::State &state, double pixels)
{
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Resample(benchmark::State &state, const Quad &corners, int threads, bool vector)
{
    const Bitmap &src = source();
    sweep::setVectorKernelEnabled(vector);
    Bitmap result;
    ResampleQuad(corners, src, result, threads); // warm: the texture's memory is in place
    for (auto _ : state) {
        const ResampleCounts counts = ResampleQuad(corners, src, result, threads);
        benchmark::DoNotOptimize(counts);
        benchmark::ClobberMemory();
    }
    sweep::setVectorKernelEnabled(true);
    setPixelCounter(state, double(result.width()) * result.height());
}

void BM_PlainCopy(benchmark::State &state)
{
    const std::size_t bytes = std::size_t(kTextureWidth) * kTextureHeight * 4;
    std::vector<char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setPixelCounter(state, double(kTextureWidth) * kTextureHeight);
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
