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

// The sweep writes column c only into column c, so what a run of columns
// wrote after `stop` is undone by painting it white again.
void undoAfter(const TargetPixels &dst, const SweepStop &stop, std::int64_t end)
{
    if (!dst.base)
        return;
    const std::int64_t c = stop.column;
    const std::int64_t last = std::min<std::int64_t>(end, dst.width);
    for (std::int64_t r = 0; r < dst.height; ++r) {
        QRgb *row = dst.base + r * dst.stride;
        if (c + 1 < last)
            std::fill(row + c + 1, row + last, kWhite);
        if (c < dst.width && r >= stop.row)
            row[c] = kWhite;
    }
}

RangeResult sweepChunk(const Setup &setup, std::int64_t first, const std::vector<ColumnStart> &plan,
                       const SourcePixels &src, const TargetPixels &dst, int threads)
{
    const std::size_t n = plan.size();
    const std::int64_t height = setup.texHeight < 0 ? -setup.texHeight : setup.texHeight;
    const std::int64_t samples = std::int64_t(n) * (height + 1);
    const int workers = int(std::min<std::int64_t>(threads, 1 + samples / kMinSamplesPerThread));
    if (workers <= 1)
        return sweepColumns(setup, first, plan, src, dst);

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
                results[t] = sweepColumns(setup, first + std::int64_t(begin),
                                          std::span(plan).subspan(begin, std::min(width, n - begin)), src, dst);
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
    return std::move(results.back());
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
    std::int32_t lastRows = 0;
    while (!planner.done()) {
        const std::int64_t first = planner.columns();
        planner.next(plan, kChunkColumns);
        if (plan.empty())
            break;
        RangeResult r = sweepChunk(setup, first, plan, src, dst, threadCount);
        if (r.stop) {
            undoAfter(dst, *r.stop, first + std::int64_t(plan.size()));
            throw Failure(r.stop->message);
        }
        lastRows = r.lastRows;
    }
    if (planner.stop())
        throw Failure(planner.stop()->message);
    return ResampleCounts{std::int32_t(planner.columns()), lastRows};
}

} // namespace sweep
