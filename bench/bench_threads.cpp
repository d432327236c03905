// The sweep's thread policy, as ratios measured in one run:
//   - each shape at 12 Mpx with the default thread count against the best
//     explicit count (goal: within 1.1x when the process may use 2 CPUs,
//     e.g. under `taskset -c 0,1`);
//   - at 1 Mpx, the default against one thread (goal: never slower);
//   - the rectangle at 12 Mpx against a parallel copy of the same rows on
//     the same threads (goal: at most 1.3x);
//   - what the small-work threshold rests on: one parallelFor's hand-over
//     cost against the time a sample takes on one thread.
// Configurations are timed in interleaved rounds; each figure is the median
// of the rounds, with the spread (min - max) beside it; each ratio is the
// median of the rounds' ratios.
#include "bench_pattern.h"
#include "bench_timing.h"
#include "core/cpu_budget.h"
#include "core/worker_pool.h"
#include "extract/column_sweep.h"
#include "extract/resample_quad.h"
#include "extract/sweep_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSourceWidth = 6000;
constexpr int kSourceHeight = 4000;
constexpr int kRounds = 21;

struct Shape {
    const char *name;
    Quad corners;
};

// A w x h texture of each kind, its corner 1 at (x, y).
std::vector<Shape> shapes(int x, int y, int w, int h)
{
    const int s = h / 10; // slant
    return {
        {"rectangle", Quad{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}}},
        {"parallelogram", Quad{{{x, y}, {x + w, y + s}, {x + w - s, y + h + s}, {x - s, y + h}}}},
        {"four-point", Quad{{{x, y}, {x + w, y + s / 2}, {x + w + s, y + h + s / 3}, {x - s / 2, y + h}}}},
    };
}

using bench::Timing;

// Runs each action `repeat` times per round, in interleaved rounds; the
// per-call time of each round.
std::vector<Timing> timeInterleaved(const std::vector<std::function<void()>> &actions, int repeat)
{
    std::vector<Timing> out(actions.size());
    for (const auto &a : actions)
        a(); // warm: pages and workers in place
    // Each round starts one configuration later, so none always follows the same one.
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const std::size_t k = (i + std::size_t(round)) % actions.size();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < repeat; ++i)
                actions[k]();
            const auto stop = std::chrono::steady_clock::now();
            out[k].ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count() / repeat);
        }
    return out;
}

// Median over the rounds of a's time / b's time in the same round: the
// load of the machine changes between rounds more than within one.
double ratio(const Timing &a, const Timing &b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < a.ms.size(); ++i)
        r.push_back(a.ms[i] / b.ms[i]);
    std::sort(r.begin(), r.end());
    return r[r.size() / 2];
}

std::string figure(const Timing &t)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f ms (%.3f - %.3f)", t.median(), t.min(), t.max());
    return text;
}

std::vector<int> explicitCounts(int usable)
{
    std::vector<int> counts{1, 2, 3, 4};
    for (int n = 8; n < usable; n *= 2)
        counts.push_back(n);
    counts.push_back(usable);
    counts.push_back(int(std::thread::hardware_concurrency()));
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

void printLoad(const char *when)
{
    char text[128] = "unknown";
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f))
            std::strcpy(text, "unknown\n");
        std::fclose(f);
    }
    std::printf("load average %s: %s", when, text);
}

} // namespace

int main()
{
    const int usable = cpus::usableCpuCount();
    WorkerPool &pool = WorkerPool::shared();
    std::printf("CPUs: %u in the machine, %d in the affinity mask, %d usable; pool threads %d\n",
                std::thread::hardware_concurrency(), cpus::affinityCpuCount(), usable, pool.threadCount());
    printLoad("at start");
    const Bitmap source = bench::patternBitmap(kSourceWidth, kSourceHeight);
    const std::vector<int> counts = explicitCounts(usable);

    std::printf("\n12 Mpx (4000 x 3000 from 6000 x 4000): default against the best explicit thread count\n");
    double worstDefault = 0;
    Bitmap result;
    for (const Shape &shape : shapes(1000, 500, 4000, 3000)) {
        std::vector<std::function<void()>> actions;
        actions.push_back([&] { ResampleQuad(shape.corners, source, result, 0); });
        for (int t : counts)
            actions.push_back([&, t] { ResampleQuad(shape.corners, source, result, t); });
        const std::vector<Timing> times = timeInterleaved(actions, 1);
        std::size_t best = 1;
        for (std::size_t k = 1; k < times.size(); ++k)
            if (times[k].median() < times[best].median())
                best = k;
        std::printf("  %-13s default %s", shape.name, figure(times[0]).c_str());
        for (std::size_t k = 1; k < times.size(); ++k)
            std::printf("; %d: %.3f", counts[k - 1], times[k].median());
        const double r = ratio(times[0], times[best]);
        worstDefault = std::max(worstDefault, r);
        std::printf("\n  %-13s default / best (%d threads) = %.2f\n", "", counts[best - 1], r);
    }
    std::printf("  worst default / best: %.2f (goal <= 1.10 on 2 CPUs)\n", worstDefault);

    std::printf("\n1 Mpx (1000 x 1000): default against one thread\n");
    double worstSmall = 0;
    for (const Shape &shape : shapes(2000, 1500, 1000, 1000)) {
        const std::vector<Timing> times = timeInterleaved(
            {[&] { ResampleQuad(shape.corners, source, result, 0); }, [&] { ResampleQuad(shape.corners, source, result, 1); }},
            10);
        const double r = ratio(times[0], times[1]);
        worstSmall = std::max(worstSmall, r);
        std::printf("  %-13s default %s, 1 thread %s, default / 1 thread = %.2f\n", shape.name, figure(times[0]).c_str(),
                    figure(times[1]).c_str(), r);
    }
    std::printf("  worst default / 1 thread: %.2f (goal <= 1.00)\n", worstSmall);

    std::printf("\nRectangle at 12 Mpx against a parallel copy of the same rows, %d threads\n", pool.threadCount());
    {
        const Quad rect = shapes(1000, 500, 4000, 3000)[0].corners;
        Bitmap copy(4000, 3000);
        const std::size_t rows = 3000, band = std::max<std::size_t>(1, rows / (std::size_t(pool.threadCount()) * 4));
        const std::vector<Timing> times = timeInterleaved(
            {[&] { ResampleQuad(rect, source, result, 0); },
             [&] {
                 pool.parallelFor((rows + band - 1) / band, [&](std::size_t k) {
                     for (std::size_t r = k * band; r < std::min(rows, (k + 1) * band); ++r)
                         std::memcpy(copy.scanLine(int(r)), source.scanLine(500 + int(r)) + 1000, 4000 * 4);
                 });
             }},
            1);
        std::printf("  rectangle %s, copy %s, rectangle / copy = %.2f (goal <= 1.30)\n", figure(times[0]).c_str(),
                    figure(times[1]).c_str(), ratio(times[0], times[1]));
    }

    std::printf("\nRectangle rows streamed past the caches against plain stores, %d threads (streamed / plain)\n",
                pool.threadCount());
    for (const int side : {1024, 2048, 2896, 3000}) {
        const int w = side == 3000 ? 4000 : side, h = side;
        const Quad rect = shapes(500, 500, w, h)[0].corners;
        const sweep::Setup setup = sweep::makeSetup(rect);
        sweep::ColumnPlanner planner(setup);
        std::vector<sweep::ColumnStart> starts;
        planner.next(starts, std::size_t(w) + 1);
        Bitmap target(w, h);
        const sweep::TargetPixels dst{target.scanLine(0), target.stride(), w, h};
        const sweep::SourcePixels src{source.scanLine(0), source.stride(), source.width(), source.height()};
        sweep::RowCopyPlan plain = *sweep::planRowCopy(setup, 0, starts, dst);
        sweep::RowCopyPlan streamed = plain;
        plain.stream = false;
        streamed.stream = true;
        const std::size_t rows = plain.sourceRows.size();
        const std::size_t band = std::max<std::size_t>(1, rows / (std::size_t(pool.threadCount()) * 4));
        auto copy = [&](const sweep::RowCopyPlan &plan) {
            pool.parallelFor((rows + band - 1) / band, [&](std::size_t k) {
                sweep::copyPlannedRows(plan, src, dst, k * band, std::min(rows, (k + 1) * band));
            });
        };
        const std::vector<Timing> times = timeInterleaved({[&] { copy(streamed); }, [&] { copy(plain); }}, 3);
        std::printf("  %4d x %-4d (%3lld MiB) %.2f\n", w, h, (long long)w * h * 4 >> 20, ratio(times[0], times[1]));
    }

    std::printf("\nSmall-work threshold\n");
    {
        const std::vector<Timing> handOver =
            timeInterleaved({[&] { pool.parallelFor(2, [](std::size_t) {}, 2); }}, 1000);
        std::printf("  parallelFor on 2 threads, empty body: %.2f us (%.2f - %.2f)\n", handOver[0].median() * 1000,
                    handOver[0].min() * 1000, handOver[0].max() * 1000);
        // 256 x 256 textures stay in the caches: the cheapest a sample gets.
        for (const Shape &shape : shapes(2000, 1500, 256, 256)) {
            const std::vector<Timing> one =
                timeInterleaved({[&] { ResampleQuad(shape.corners, source, result, 1); }}, 20);
            const double nsPerSample = one[0].median() * 1e6 / (256.0 * 257.0);
            std::printf("  %-13s %.3f ns a sample on 1 thread; a second thread pays off from %.0f samples\n", shape.name,
                        nsPerSample, 2.0 * handOver[0].median() * 1e6 / nsPerSample);
        }
        std::printf("  default / 1 thread by texture size:\n");
        for (const int side : {64, 128, 181, 256, 362, 512, 724}) {
            for (const Shape &shape : shapes(2000, 1500, side, side)) {
                const std::vector<Timing> times = timeInterleaved({[&] { ResampleQuad(shape.corners, source, result, 0); },
                                                                   [&] { ResampleQuad(shape.corners, source, result, 1); }},
                                                                  std::max(1, 200000 / (side * side)));
                std::printf("    %4d x %-4d %-13s %.2f\n", side, side, shape.name, ratio(times[0], times[1]));
            }
        }
    }
    printLoad("at end");
    return 0;
}
