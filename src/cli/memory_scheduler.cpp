#include "cli/memory_scheduler.h"

#include <algorithm>
#include <cassert>

MemoryScheduler::MemoryScheduler(std::uint64_t budgetBytes, int workers)
    : budget_(std::max<std::uint64_t>(budgetBytes, 1)), workers_(std::max(workers, 1))
{
}

bool MemoryScheduler::tryStart(std::uint64_t need, std::uint64_t kept)
{
    const std::optional<std::uint64_t> room = keptRoom(need);
    if (!room || kept > *room)
        return false;
    reserved_ += charge(need);
    ++running_;
    return true;
}

std::optional<std::uint64_t> MemoryScheduler::keptRoom(std::uint64_t need) const
{
    if (running_ >= workers_ || charge(need) > budget_ - reserved_)
        return std::nullopt;
    return budget_ - reserved_ - charge(need);
}

void MemoryScheduler::finish(std::uint64_t need)
{
    assert(running_ > 0 && reserved_ >= charge(need));
    reserved_ -= charge(need);
    --running_;
}
