#include "cli/batch_runner.h"

#include "cli/failure_text.h"
#include "cli/memory_scheduler.h"

#include <chrono>
#include <condition_variable>
#include <map>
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
    // Per group of jobs sharing a source: the jobs not yet finished, and
    // whether its source's bytes are reserved.
    struct GroupState {
        std::size_t unfinished = 0;
        bool reserved = false;
        std::uint64_t kept = 0;
    };
    std::map<int, GroupState> groups;
    const auto groupOf = [&](std::size_t index) { return run.groupOf ? run.groupOf(index) : -1; };
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (const int g = groupOf(i); g >= 0)
            ++groups[g].unfinished;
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
        const int group = groupOf(index);
        const std::uint64_t own = run.needOf(job);
        const std::uint64_t groupBytes = group >= 0 ? run.sharedNeedOf(index) : 0;
        std::uint64_t shared = 0; // the group's source, when this job reserves it
        std::uint64_t need = own;
        {
            std::unique_lock lock(mutex);
            const auto mayStart = [&] {
                if (nextToStart != index)
                    return false;
                // Its turn: the jobs of its group before it have started.
                shared = group >= 0 && !groups[group].reserved ? groupBytes : 0;
                need = own + shared;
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
            if (group >= 0)
                groups[group].reserved = true;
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
            if (group >= 0) {
                GroupState &g = groups[group];
                const bool last = --g.unfinished == 0;
                g.kept += scheduler.finish(need, last ? 0 : shared);
                if (last && g.kept > 0) {
                    scheduler.release(g.kept);
                    g.kept = 0;
                }
            } else {
                scheduler.finish(need);
            }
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
