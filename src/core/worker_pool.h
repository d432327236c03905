#pragma once

// One pool of worker threads for the program's life, shared by everything
// that runs work in parallel (the resampler's sweep, concurrent jobs).
//
//   WorkerPool &pool = WorkerPool::shared();   // started on first use
//   pool.threadCount();                        // CPUs this process may use
//   pool.parallelFor(n, [&](std::size_t i) { ... });      // i = 0 .. n-1
//   std::future<void> done = pool.submit([] { ... });     // on a worker
//
// threadCount() is cpus::usableCpuCount() when the pool starts: the CPUs of
// the affinity mask, capped by a cgroup CPU quota. The pool starts that many
// threads less one, the calling thread being the other; an explicit larger
// count asked of parallelFor starts more, up to kMaxThreads.
//
// parallelFor may be called from several threads at once and from inside a
// pool task: the calling thread always works through the range itself, and
// workers join it as they come free, so it never waits for a worker that is
// busy elsewhere. A task given to submit may call parallelFor but should not
// wait for another submitted task's future (the workers may all be waiting).
//
// Where the system starts no thread (EAGAIN under a tight process limit),
// parallelFor runs its whole range on the calling thread and submit runs its
// task there, before it returns; nothing is queued for workers that are not.

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <thread>

class WorkerPool {
public:
    // Threads (the calling one included) that one parallelFor uses at most.
    static constexpr int kMaxThreads = 256;

    static WorkerPool &shared();

    // Starts a worker thread running `run`; throws std::system_error when
    // the system refuses one. The default is std::thread's constructor.
    using ThreadStarter = std::function<std::thread(std::function<void()> run)>;

    // `threadCount` at least 1; workers start on first use, each by `start`.
    explicit WorkerPool(int threadCount, ThreadStarter start = {});
    ~WorkerPool();                        // ends the workers; tasks not yet started are dropped
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int threadCount() const;

    // Runs `task` on a worker thread. The future holds what it throws.
    std::future<void> submit(std::function<void()> task);

    // Calls body(i) for every i in [0, count), each once, on the calling
    // thread and on up to `threads` - 1 workers (`threads` 0: threadCount()).
    // Returns when every call has returned. When a call throws, no further
    // indices are handed out and the first exception is rethrown here.
    void parallelFor(std::size_t count, const std::function<void(std::size_t)> &body, int threads = 0);

    // Worker threads started so far.
    int workersStarted() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
