#pragma once

#include "cli/job_list.h"
#include "cli/job_result.h"
#include "core/worker_pool.h"

#include <cstdint>
#include <functional>
#include <vector>

// Runs the jobs of a list on the worker pool's threads (the calling one
// included) within a memory budget (MemoryScheduler), starting them in the
// list's order. Each result goes to `report` as its job finishes; `report`
// and `tick` are called one at a time, never at once. When `report`
// returns false, no further job starts.
struct BatchRun {
    std::uint64_t budgetBytes = 0;
    bool failFast = false;                                     // start no job after a failure
    std::function<std::uint64_t(const Job &)> needOf;          // bytes a job reserves
    // Jobs that share a source (optional): the group of the job at an index
    // (-1: none), and the bytes of the group's source, which needOf leaves
    // out. They are reserved once, by the group's first job to start, and
    // kept until its last job has finished.
    std::function<int(std::size_t index)> groupOf;
    std::function<std::uint64_t(std::size_t index)> sharedNeedOf;
    std::function<JobResult(const Job &)> runJob;
    std::function<bool(std::size_t index, JobResult)> report;  // index into the jobs
    std::function<void()> tick;                                // every tickSeconds while jobs run
    double tickSeconds = 0;
    // Freed buffers held for reuse count against the budget: what they hold
    // now, and a way to free them down to a size before a job starts.
    std::function<std::uint64_t()> keptBytes;
    std::function<void(std::uint64_t most)> trimKept;
};

struct BatchTotals {
    int started = 0;
    int failed = 0;
};

BatchTotals runBatch(const std::vector<Job> &jobs, WorkerPool &pool, const BatchRun &run);
