#include "extract/quad_sweep.h"

#include "core/failure.h"
#include "extract/column_sweep.h"

#include "core/worker_pool.h"

#include <algorithm>
#include <vector>

namespace sweep {

namespace {

// Planned columns held at once (5 MiB of start values).
constexpr std::size_t kChunkColumns = std::size_t(1) << 18;
// Work that one thread more must take on to pay for handing it over (waking
// a worker and waiting for it, 10 - 20 us on a busy machine). Measured with
// bench_threads: at 256 x 256 a second thread was 1.1 - 1.3x slower for the
// block kernel, at 512 x 512 it gained on 2 to 5 threads. Row copies run at
// memory speed: at 1000 x 1000 two threads took 0.73 - 0.77x the time of one
// on a lightly loaded machine but 1.02 - 1.15x on an overloaded one, so they
// take a second thread only from 1 Mi pixels on.
constexpr std::int64_t kMinSamplesPerThread = std::int64_t(1) << 17;
constexpr std::int64_t kMinCopiedPixelsPerThread = std::int64_t(1) << 20;
constexpr std::size_t kTaskGrain = 64;
// Tasks per thread, so that uneven columns even out.
constexpr std::size_t kTasksPerThread = 4;

constexpr QRgb kWhite = 0xffffffffu;

SourcePixels sourcePixels(const Bitmap &b)
{
    SourcePixels p;
    if (!b.isEmpty()) {
        p.base = b.scanLine(0);
        p.stride = b.stride();
        p.width = b.width();
        p.height = b.height();
    }
    return p;
}

TargetPixels targetPixels(Bitmap &b)
{
    TargetPixels p;
    if (!b.isEmpty()) {
        p.base = b.scanLine(0);
        p.stride = b.stride();
        p.width = b.width();
        p.height = b.height();
    }
    return p;
}

// Paints column c from row `from` down white.
void whiten(const TargetPixels &dst, std::int64_t c, std::int64_t from)
{
    if (c >= dst.width)
        return;
    for (std::int64_t r = std::max<std::int64_t>(from, 0); r < dst.height; ++r)
        dst.base[r * dst.stride + c] = kWhite;
}

// Paints the columns from `c` on white.
void whitenFrom(const TargetPixels &dst, std::int64_t c)
{
    if (c >= dst.width)
        return;
    for (std::int64_t r = 0; r < dst.height; ++r) {
        QRgb *row = dst.base + r * dst.stride;
        std::fill(row + c, row + dst.width, kWhite);
    }
}

// Threads for `work` units: one more for every `perThread`.
int threadsFor(std::int64_t work, std::int64_t perThread, int threads)
{
    return int(std::clamp<std::int64_t>(1 + work / perThread, 1, threads));
}

RangeResult sweepChunk(const Setup &setup, std::int64_t first, const std::vector<ColumnStart> &plan,
                       const SourcePixels &src, const TargetPixels &dst, std::vector<std::int32_t> &rows, int threads)
{
    WorkerPool &pool = WorkerPool::shared();
    if (std::optional<RowCopyPlan> copy = planRowCopy(setup, first, plan, dst)) {
        // Bands of whole rows: each thread writes long stretches of the texture.
        const std::size_t count = copy->sourceRows.size();
        const int workers = threadsFor(std::int64_t(count) * copy->columns, kMinCopiedPixelsPerThread, threads);
        const std::size_t band = std::max<std::size_t>(1, (count + std::size_t(workers) * kTasksPerThread - 1) /
                                                              (std::size_t(workers) * kTasksPerThread));
        pool.parallelFor((count + band - 1) / band, [&](std::size_t k) {
            copyPlannedRows(*copy, src, dst, k * band, std::min(count, (k + 1) * band));
        }, workers);
        std::fill(rows.begin(), rows.end(), copy->taken);
        return RangeResult{std::move(copy->stop)};
    }

    const std::size_t n = plan.size();
    const std::int64_t height = setup.texHeight < 0 ? -setup.texHeight : setup.texHeight;
    const int workers = threadsFor(std::int64_t(n) * (height + 1), kMinSamplesPerThread, threads);
    if (workers <= 1)
        return sweepColumns(setup, first, plan, src, dst, rows);

    const std::size_t perTask = (n + std::size_t(workers) * kTasksPerThread - 1) / (std::size_t(workers) * kTasksPerThread);
    const std::size_t width = std::max(kTaskGrain, (perTask + kTaskGrain - 1) / kTaskGrain * kTaskGrain);
    const std::size_t tasks = (n + width - 1) / width;
    std::vector<RangeResult> results(tasks);
    pool.parallelFor(tasks, [&](std::size_t t) {
        const std::size_t begin = t * width;
        const std::size_t count = std::min(width, n - begin);
        results[t] = sweepColumns(setup, first + std::int64_t(begin), std::span(plan).subspan(begin, count), src, dst,
                                  std::span(rows).subspan(begin, count));
    }, workers);
    for (RangeResult &r : results)
        if (r.stop)
            return std::move(r);
    return {};
}

} // namespace

ResampleCounts sweepQuad(const Setup &setup, const Bitmap &source, Bitmap &target, int threads)
{
    const SourcePixels src = sourcePixels(source);
    const TargetPixels dst = targetPixels(target); // detaches here, once, on this thread
    const int threadCount = std::clamp(threads > 0 ? threads : WorkerPool::shared().threadCount(), 1,
                                       WorkerPool::kMaxThreads);

    ColumnPlanner planner(setup);
    std::vector<ColumnStart> plan;
    std::vector<std::int32_t> rows;
    std::int32_t lastRows = 0;
    while (!planner.done()) {
        const std::int64_t first = planner.columns();
        planner.next(plan, kChunkColumns);
        if (plan.empty())
            break;
        rows.assign(plan.size(), 0);
        const RangeResult r = sweepChunk(setup, first, plan, src, dst, rows, threadCount);
        // What the sweep did not write turns white: below each column's
        // samples, and everything after a failure.
        const std::int64_t end = r.stop ? r.stop->column : first + std::int64_t(plan.size());
        for (std::int64_t c = first; c < end && c < dst.width; ++c)
            whiten(dst, c, rows[std::size_t(c - first)]);
        if (r.stop) {
            whiten(dst, r.stop->column, r.stop->row);
            whitenFrom(dst, r.stop->column + 1);
            throw Failure(r.stop->message);
        }
        lastRows = rows.back();
    }
    whitenFrom(dst, planner.columns());
    if (planner.stop())
        throw Failure(planner.stop()->message);
    return ResampleCounts{std::int32_t(planner.columns()), lastRows};
}

} // namespace sweep
