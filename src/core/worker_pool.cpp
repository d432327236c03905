#include "core/worker_pool.h"

#include "core/cpu_budget.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One parallelFor: the range, the body, and who still works on it. Shared
// with the helper tasks, which may start only after the call has returned.
struct RangeWork {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    const std::function<void(std::size_t)> *body = nullptr; // valid while active > 0 or before closed
    std::mutex lock;
    std::condition_variable idle;
    int active = 0;
    bool closed = false; // the caller has finished: late helpers do nothing
    std::exception_ptr error;

    void work()
    {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                (*body)(i);
            } catch (...) {
                const std::lock_guard guard(lock);
                if (!error)
                    error = std::current_exception();
                next.store(count, std::memory_order_relaxed);
            }
        }
    }
};

} // namespace

struct WorkerPool::State {
    int threadCount = 1;
    ThreadStarter start;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;
    bool stopping = false;

    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [&] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
        }
    }

    // Starts workers until there are `wanted`; fewer when the system refuses.
    // Called with `lock` held.
    void grow(int wanted)
    {
        wanted = std::min(wanted, kMaxThreads - 1);
        while (int(workers.size()) < wanted) {
            try {
                workers.push_back(start([this] { run(); }));
            } catch (const std::system_error &) {
                return; // the calling thread does the rest
            }
        }
    }
};

WorkerPool &WorkerPool::shared()
{
    static WorkerPool pool(cpus::usableCpuCount());
    return pool;
}

WorkerPool::WorkerPool(int threadCount, ThreadStarter start) : state_(std::make_unique<State>())
{
    state_->threadCount = std::clamp(threadCount, 1, kMaxThreads);
    state_->start = start ? std::move(start) : [](std::function<void()> run) { return std::thread(std::move(run)); };
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard guard(state_->lock);
        state_->stopping = true;
        state_->queue.clear();
    }
    state_->wake.notify_all();
    for (std::thread &t : state_->workers)
        t.join();
}

int WorkerPool::threadCount() const
{
    return state_->threadCount;
}

int WorkerPool::workersStarted() const
{
    const std::lock_guard guard(state_->lock);
    return int(state_->workers.size());
}

std::future<void> WorkerPool::submit(std::function<void()> task)
{
    auto packaged = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> result = packaged->get_future();
    {
        const std::lock_guard guard(state_->lock);
        state_->grow(std::max(1, state_->threadCount - 1));
        if (!state_->workers.empty()) {
            state_->queue.emplace_back([packaged] { (*packaged)(); });
            state_->wake.notify_one();
            return result;
        }
    }
    // No thread to be had: run it here, with the pool's lock let go, so that
    // the task may use the pool itself.
    (*packaged)();
    return result;
}

void WorkerPool::parallelFor(std::size_t count, const std::function<void(std::size_t)> &body, int threads)
{
    if (count == 0)
        return;
    const int wanted = std::clamp(threads > 0 ? threads : state_->threadCount, 1, kMaxThreads);
    std::size_t helpers = std::min<std::size_t>(std::size_t(wanted - 1), count - 1);
    std::shared_ptr<RangeWork> work;
    if (helpers > 0) {
        work = std::make_shared<RangeWork>();
        work->count = count;
        work->body = &body;
        const std::lock_guard guard(state_->lock);
        state_->grow(std::max(int(helpers), state_->threadCount - 1));
        // No more helpers than there are workers to run them: where the
        // system starts none, nothing is queued.
        helpers = std::min(helpers, state_->workers.size());
        for (std::size_t k = 0; k < helpers; ++k) {
            state_->queue.emplace_back([work] {
                {
                    const std::lock_guard guard(work->lock);
                    if (work->closed)
                        return;
                    ++work->active;
                }
                work->work();
                const std::lock_guard guard(work->lock);
                if (--work->active == 0)
                    work->idle.notify_all();
            });
        }
    }
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    for (std::size_t k = 0; k < helpers; ++k)
        state_->wake.notify_one();

    work->work();
    std::unique_lock guard(work->lock);
    work->closed = true;
    work->idle.wait(guard, [&] { return work->active == 0; });
    if (work->error)
        std::rethrow_exception(work->error);
}
