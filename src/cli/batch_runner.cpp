#include "cli/batch_runner.h"

#include "cli/failure_text.h"
#include "cli/memory_scheduler.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kRecheckEvery{50};

// The job's result for the exception being handled; call it only inside a
// catch block.
JobResult thrownFailure(const Job &job)
{
    JobResult result;
    result.line = job.line;
    result.source = job.request.source;
    result.output = job.request.output;
    result.message = failureText();
    return result;
}

} // namespace

BatchTotals runBatch(const std::vector<Job> &jobs, WorkerPool &pool, const BatchRun &run)
{
    std::mutex mutex;
    std::condition_variable changed;
    MemoryScheduler scheduler(run.budgetBytes, pool.threadCount()); // guarded by mutex, as all below
    std::size_t nextToStart = 0;
    bool stopped = false;
    bool finished = false;
    BatchTotals totals;

    std::thread ticker;
    if (run.tick && run.tickSeconds > 0)
        ticker = std::thread([&] {
            std::unique_lock lock(mutex);
            while (!finished) {
                changed.wait_for(lock, std::chrono::duration<double>(run.tickSeconds));
                if (!finished)
                    run.tick();
            }
        });

    // The pool hands out the indices in order; each job waits for its turn
    // and for its memory, so no job overtakes an earlier one.
    pool.parallelFor(jobs.size(), [&](std::size_t index) {
        const Job &job = jobs[index];
        const std::uint64_t need = run.needOf(job);
        {
            std::unique_lock lock(mutex);
            const auto mayStart = [&] {
                if (nextToStart != index)
                    return false;
                const std::optional<std::uint64_t> room = scheduler.keptRoom(need);
                if (!room)
                    return false;
                if (!run.keptBytes)
                    return scheduler.tryStart(need);
                if (run.trimKept && run.keptBytes() > *room)
                    run.trimKept(*room);
                return scheduler.tryStart(need, run.keptBytes());
            };
            // A buffer kept after the last look frees no room by itself:
            // look again now and then, not only when a job ends.
            while (!changed.wait_for(lock, kRecheckEvery, [&] { return stopped || mayStart(); })) {
            }
            if (stopped)
                return;
            ++nextToStart;
            ++totals.started;
        }
        changed.notify_all(); // the next job may fit too

        JobResult result;
        try {
            result = run.runJob(job);
        } catch (...) {
            // runJob reports failures in its result; anything else is a
            // fault of ours, still reported as the job's.
            result = thrownFailure(job);
        }
        {
            const std::lock_guard lock(mutex);
            scheduler.finish(need);
            if (!result.summary) {
                ++totals.failed;
                stopped = stopped || run.failFast;
            }
            if (!run.report(index, std::move(result)))
                stopped = true;
        }
        changed.notify_all();
    });

    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    changed.notify_all();
    if (ticker.joinable())
        ticker.join();
    return totals;
}
