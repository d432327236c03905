#include "extract/quad_sweep.h"

#include "app/core/failure.h"
#include "extract/column_sweep.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace sweep {

namespace {

// Planned columns held at once (5 MiB of start values).
constexpr std::size_t kChunkColumns = std::size_t(1) << 18;
// Below this many samples per thread, starting a thread costs more than it saves.
constexpr std::int64_t kMinSamplesPerThread = std::int64_t(1) << 16;
constexpr int kMaxThreads = 256;
// A parallel task covers a multiple of the kernel's block width.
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

RangeResult sweepChunk(const Setup &setup, std::int64_t first, const std::vector<ColumnStart> &plan,
                       const SourcePixels &src, const TargetPixels &dst, std::vector<std::int32_t> &rows, int threads)
{
    const std::size_t n = plan.size();
    const std::int64_t height = setup.texHeight < 0 ? -setup.texHeight : setup.texHeight;
    const std::int64_t samples = std::int64_t(n) * (height + 1);
    const int workers = int(std::min<std::int64_t>(threads, 1 + samples / kMinSamplesPerThread));
    if (workers <= 1)
        return sweepColumns(setup, first, plan, src, dst, rows);

    const std::size_t perTask = (n + std::size_t(workers) * kTasksPerThread - 1) / (std::size_t(workers) * kTasksPerThread);
    const std::size_t width = std::max(kTaskGrain, (perTask + kTaskGrain - 1) / kTaskGrain * kTaskGrain);
    const std::size_t tasks = (n + width - 1) / width;
    std::vector<RangeResult> results(tasks);
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        try {
            for (std::size_t t; (t = next.fetch_add(1)) < tasks;) {
                const std::size_t begin = t * width;
                const std::size_t count = std::min(width, n - begin);
                results[t] = sweepColumns(setup, first + std::int64_t(begin), std::span(plan).subspan(begin, count),
                                          src, dst, std::span(rows).subspan(begin, count));
            }
        } catch (...) {
            const std::lock_guard lock(errorLock);
            if (!error)
                error = std::current_exception();
            next.store(tasks);
        }
    };
    {
        std::vector<std::jthread> pool;
        const int extra = std::min<int>(workers, int(tasks)) - 1;
        for (int k = 0; k < extra; ++k) {
            try {
                pool.emplace_back(work);
            } catch (const std::system_error &) {
                break; // fewer threads: the calling thread takes the rest
            }
        }
        work();
    }
    if (error)
        std::rethrow_exception(error);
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
    int threadCount = threads > 0 ? threads : int(std::thread::hardware_concurrency());
    threadCount = std::clamp(threadCount, 1, kMaxThreads);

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
