#pragma once

#include "cli/job_executor.h"
#include "cli/job_list.h"
#include "cli/job_result.h"

#include <cstdint>
#include <functional>
#include <vector>

// Runs the jobs of a list on an executor's workers within a memory budget
// (MemoryScheduler), in the list's order, and hands each result to `report`
// on the calling thread as it finishes; when `report` returns false, no
// further job starts. `tick` is called there too, at
// least every `tickSeconds` while jobs run (0: only after each result).
struct BatchRun {
    std::uint64_t budgetBytes = 0;
    bool failFast = false;                                     // start no job after a failure
    std::function<std::uint64_t(const Job &)> needOf;          // bytes a job reserves
    std::function<JobResult(const Job &)> runJob;              // on a worker
    std::function<bool(std::size_t index, JobResult)> report;  // index into the jobs
    std::function<void()> tick;
    double tickSeconds = 0;
};

struct BatchTotals {
    int started = 0;
    int failed = 0;
};

BatchTotals runBatch(const std::vector<Job> &jobs, JobExecutor &executor, const BatchRun &run);
