/*
 * Checks that WorkerPool runs each index of a range once, shares the work among threads, passes
 * exceptions back and copes with threads that cannot be started. parallelFor counts the calling
 * thread as one of its threads and returns when the range is done, so the tests can read their
 * counters straight after it. submit hands back a future instead, which has to be waited on.
 * Gathering proves that threads really overlap, and startingAtMost replaces the thread starter to
 * imitate a system that refuses new ones.
 */
#include "core/cpu_budget.h"
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryIndexRunsOnce)
{
    WorkerPool pool(4);
    // Includes an empty range, a single index and more threads than indices (3 for 300), where
    // surplus threads must find nothing to do.
    const struct {
        std::size_t count;
        int threads;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {1000, 0}, {1000, 1}, {7, 3}, {500, 9}, {3, 300}};
    for (const auto &c : cases) {
        // Sized once at construction, because atomics cannot be moved by a growing vector.
        std::vector<std::atomic<int>> hits(c.count);
        pool.parallelFor(c.count, [&](std::size_t i) { hits[i].fetch_add(1); }, c.threads);
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(hits[i].load(), 1) << "index " << i << " of " << c.count << ", threads " << c.threads;
    }
}

TEST(WorkerPool, StartsNoMoreWorkersThanItsCountUnlessAskedFor)
{
    WorkerPool pool(3);
    EXPECT_EQ(pool.workersStarted(), 0) << "workers start on first use";
    for (int k = 0; k < 20; ++k)
        pool.parallelFor(64, [](std::size_t) {});
    EXPECT_EQ(pool.workersStarted(), 2) << "the calling thread is the third";
    // Six threads are the caller and five workers, so three join the two already there.
    pool.parallelFor(64, [](std::size_t) {}, 6);
    EXPECT_EQ(pool.workersStarted(), 5);
    pool.parallelFor(64, [](std::size_t) {});
    EXPECT_EQ(pool.workersStarted(), 5) << "workers are kept, not started anew";

    WorkerPool single(1);
    single.parallelFor(64, [](std::size_t) {});
    EXPECT_EQ(single.workersStarted(), 0);

    EXPECT_EQ(WorkerPool::shared().threadCount(), cpus::usableCpuCount());
}

// Waits until `n` threads have arrived, for at most a few seconds.
class Gathering {
public:
    explicit Gathering(int n) : n_(n) {}
    bool arrive()
    {
        std::unique_lock guard(lock_);
        // A set of ids, so a thread that arrives twice still counts once.
        ids_.insert(std::this_thread::get_id());
        met_.notify_all();
        // Waiting releases the lock, which lets the others in. The result is false if the time
        // runs out, so a pool with too few threads fails the test instead of hanging it.
        return met_.wait_for(guard, std::chrono::seconds(20), [&] { return int(ids_.size()) >= n_; });
    }

private:
    int n_;
    std::mutex lock_;
    std::condition_variable met_;
    std::set<std::thread::id> ids_;
};

TEST(WorkerPool, RunsTheRangeOnSeveralThreadsAtOnce)
{
    WorkerPool pool(3);
    Gathering all(3);
    std::atomic<int> met{0};
    // Each call blocks its thread until three different threads are inside, so one thread running
    // the indices in turn could not reach 3.
    pool.parallelFor(3, [&](std::size_t) { met += all.arrive(); });
    EXPECT_EQ(met.load(), 3);
}

TEST(WorkerPool, AThrowingCallStopsTheRangeAndRethrows)
{
    WorkerPool pool(4);
    constexpr std::size_t kCount = 100000;
    std::atomic<std::size_t> calls{0};
    try {
        pool.parallelFor(kCount, [&](std::size_t i) {
            ++calls;
            if (i == 10)
                throw std::runtime_error("ten");
            // Slows the other indices down, so that the range is far from finished when index 10
            // throws; otherwise the count below could pass half by sheer speed.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "ten");
    }
    EXPECT_LT(calls.load(), kCount / 2) << "indices stop being handed out";
    std::atomic<int> hits{0};
    pool.parallelFor(100, [&](std::size_t) { ++hits; });
    EXPECT_EQ(hits.load(), 100) << "the pool works on";
}

TEST(WorkerPool, NestedAndConcurrentCallsFinish)
{
    WorkerPool pool(3);
    std::atomic<int> inner{0};
    // Every worker busy in an outer call that starts an inner one.
    pool.parallelFor(6, [&](std::size_t) { pool.parallelFor(50, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 300);

    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    // Four threads from outside the pool call it at the same time; each call must wait for its own
    // 20 indices only.
    for (int k = 0; k < 4; ++k)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                pool.parallelFor(20, [&](std::size_t) { ++total; });
        });
    for (std::thread &t : callers)
        t.join();
    EXPECT_EQ(total.load(), 4 * 50 * 20);

    std::vector<std::future<void>> jobs;
    std::atomic<int> jobsInner{0};
    for (int k = 0; k < 8; ++k)
        jobs.push_back(pool.submit([&] { pool.parallelFor(10, [&](std::size_t) { ++jobsInner; }); }));
    // get waits for each job, which must finish before jobsInner is read or goes out of scope.
    for (std::future<void> &j : jobs)
        j.get();
    EXPECT_EQ(jobsInner.load(), 80);
}

TEST(WorkerPool, SubmitRunsOnAWorkerAndCarriesItsException)
{
    WorkerPool pool(1); // one CPU still has a worker for submitted tasks
    std::thread::id ran;
    // get returns after the task has ended, so ran can be a plain variable without a data race.
    pool.submit([&] { ran = std::this_thread::get_id(); }).get();
    EXPECT_NE(ran, std::this_thread::get_id());
    std::future<void> failing = pool.submit([] { throw std::runtime_error("job"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

// Starts the first `allowed` threads asked for, then refuses as the system
// does under a tight process limit (pthread_create failing with EAGAIN).
WorkerPool::ThreadStarter startingAtMost(int allowed)
{
    // Shared ownership, because std::function may copy the starter: all copies must count
    // together, and the counter must outlive this function.
    auto started = std::make_shared<std::atomic<int>>(0);
    return [=](std::function<void()> run) {
        // fetch_add returns the count before this call: with allowed = 2 the calls see 0, 1 and
        // then 2, and the third is refused. The count never goes down, so later calls are refused
        // too.
        if (started->fetch_add(1) >= allowed)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(run));
    };
}

TEST(WorkerPool, WithoutThreadsEverythingRunsOnTheCallingThread)
{
    WorkerPool pool(4, startingAtMost(0));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> calls{0};
    std::atomic<int> elsewhere{0};
    // Many rounds, alternating between no explicit thread count and 8, so that repeated refusals
    // neither lose an index nor leave the pool stuck.
    for (int round = 0; round < 2000; ++round)
        pool.parallelFor(16, [&](std::size_t) {
            ++calls;
            elsewhere += std::this_thread::get_id() != caller;
        }, round % 2 == 0 ? 0 : 8);
    EXPECT_EQ(calls.load(), 2000 * 16);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(pool.workersStarted(), 0);

    // A submitted task runs before submit returns, and the pool is free to it.
    std::atomic<int> inner{0};
    std::future<void> job = pool.submit([&] { pool.parallelFor(10, [&](std::size_t) { ++inner; }); });
    // A wait of zero seconds only polls, so ready shows that the task was already done.
    EXPECT_EQ(job.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    job.get();
    EXPECT_EQ(inner.load(), 10);
    EXPECT_THROW(pool.submit([] { throw std::runtime_error("job"); }).get(), std::runtime_error);
}

TEST(WorkerPool, TheWorkersThatStartedShareTheRange)
{
    WorkerPool pool(8, startingAtMost(2));
    // Eight threads are asked for but two workers start; with the caller that makes exactly the
    // three needed to meet.
    Gathering three(3);
    std::atomic<int> met{0};
    pool.parallelFor(3, [&](std::size_t) { met += three.arrive(); }, 8);
    EXPECT_EQ(met.load(), 3);
    EXPECT_EQ(pool.workersStarted(), 2);
    // The missing workers must not leave gaps: indices meant for eight threads all have to be run
    // by three.
    std::vector<std::atomic<int>> hits(1000);
    pool.parallelFor(hits.size(), [&](std::size_t i) { hits[i].fetch_add(1); }, 8);
    for (std::size_t i = 0; i < hits.size(); ++i)
        ASSERT_EQ(hits[i].load(), 1) << "index " << i;
}

} // namespace
