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

std::uint64_t MemoryScheduler::finish(std::uint64_t need, std::uint64_t keep)
{
    assert(running_ > 0 && reserved_ >= charge(need));
    const std::uint64_t kept = std::min(keep, charge(need));
    reserved_ -= charge(need) - kept;
    --running_;
    return kept;
}

void MemoryScheduler::release(std::uint64_t kept)
{
    assert(reserved_ >= kept);
    reserved_ -= kept;
}
