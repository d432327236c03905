#pragma once

#include <cstdint>
#include <optional>

// Decides when the next job of a list may start: a worker must be free and
// the job's memory need must fit what the budget has left beside the jobs
// running and the `kept` bytes (freed buffers held for reuse). A job that
// needs more than the whole budget waits until nothing runs and then runs
// alone, holding the whole budget. Jobs start in the list's order. Not
// thread-safe: the caller holds its lock.
class MemoryScheduler {
public:
    MemoryScheduler(std::uint64_t budgetBytes, int workers);

    // Reserves `need` and takes a worker when the job may start now.
    bool tryStart(std::uint64_t need, std::uint64_t kept = 0);
    // How many kept bytes may stay for a job of `need` to start now; empty
    // when it cannot start even with none kept.
    std::optional<std::uint64_t> keptRoom(std::uint64_t need) const;
    // Gives back what tryStart(need) took, but for `keep` of it (at most
    // what it charged), which stays reserved without a worker until
    // release(); returns what it kept.
    std::uint64_t finish(std::uint64_t need, std::uint64_t keep = 0);
    // Gives back bytes that finish() kept.
    void release(std::uint64_t kept);

    std::uint64_t budget() const { return budget_; }
    std::uint64_t reserved() const { return reserved_; }
    int running() const { return running_; }

private:
    std::uint64_t charge(std::uint64_t need) const { return need < budget_ ? need : budget_; }

    std::uint64_t budget_;
    int workers_;
    std::uint64_t reserved_ = 0;
    int running_ = 0;
};
