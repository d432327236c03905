#include "cli/batch_runner.h"

#include "cli/memory_scheduler.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace {

struct Finished {
    std::size_t index = 0;
    std::uint64_t need = 0;
    JobResult result;
};

} // namespace

BatchTotals runBatch(const std::vector<Job> &jobs, JobExecutor &executor, const BatchRun &run)
{
    MemoryScheduler scheduler(run.budgetBytes, executor.workers());
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Finished> finished; // guarded by mutex

    BatchTotals totals;
    std::size_t next = 0;
    std::optional<std::uint64_t> nextNeed;
    bool stopped = false;

    for (;;) {
        // Start every job that may start now, in order.
        while (!stopped && next < jobs.size()) {
            if (!nextNeed)
                nextNeed = run.needOf(jobs[next]);
            if (!scheduler.tryStart(*nextNeed))
                break;
            const std::size_t index = next++;
            const std::uint64_t need = *nextNeed;
            nextNeed.reset();
            ++totals.started;
            executor.run([&, index, need] {
                Finished done{index, need, {}};
                try {
                    done.result = run.runJob(jobs[index]);
                } catch (...) {
                    // runJob reports failures in its result; anything else
                    // is a fault of ours, still reported as the job's.
                    done.result.line = jobs[index].line;
                    done.result.source = jobs[index].request.source;
                    done.result.output = jobs[index].request.output;
                    done.result.message = QStringLiteral("Internal error");
                }
                {
                    std::lock_guard lock(mutex);
                    finished.push_back(std::move(done));
                }
                arrived.notify_one();
            });
        }
        if (scheduler.running() == 0)
            break; // nothing runs and nothing more may start

        std::deque<Finished> batch;
        {
            std::unique_lock lock(mutex);
            if (run.tickSeconds > 0)
                arrived.wait_for(lock, std::chrono::duration<double>(run.tickSeconds), [&] { return !finished.empty(); });
            else
                arrived.wait(lock, [&] { return !finished.empty(); });
            batch.swap(finished);
        }
        for (Finished &done : batch) {
            scheduler.finish(done.need);
            if (!done.result.summary) {
                ++totals.failed;
                stopped = stopped || run.failFast;
            }
            if (!run.report(done.index, std::move(done.result)))
                stopped = true;
        }
        if (run.tick)
            run.tick();
    }
    return totals;
}
