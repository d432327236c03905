#include "cli/memory_scheduler.h"

#include <algorithm>
#include <cassert>

MemoryScheduler::MemoryScheduler(std::uint64_t budgetBytes, int workers)
    : budget_(std::max<std::uint64_t>(budgetBytes, 1)), workers_(std::max(workers, 1))
{
}

bool MemoryScheduler::tryStart(std::uint64_t need)
{
    if (running_ >= workers_ || charge(need) > budget_ - reserved_)
        return false;
    reserved_ += charge(need);
    ++running_;
    return true;
}

void MemoryScheduler::finish(std::uint64_t need)
{
    assert(running_ > 0 && reserved_ >= charge(need));
    reserved_ -= charge(need);
    --running_;
}
