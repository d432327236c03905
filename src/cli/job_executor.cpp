/*
 * Runs tasks on a fixed pool of threads that share one first-in, first-out queue under a mutex.
 * run() appends a task and wakes one worker, which takes it out under the lock; destruction raises
 * a flag and joins the threads. The CPU count is worked out separately, from the affinity mask.
 */
#include "cli/job_executor.h"

#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class ThreadExecutor final : public JobExecutor {
public:
    explicit ThreadExecutor(int threads)
    {
        for (int i = 0; i < std::max(threads, 1); ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~ThreadExecutor() override
    {
        {
            // Set under the lock so that a worker between testing the condition and going to sleep
            // cannot miss the wake-up.
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ready_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
    }

    int workers() const override { return int(threads_.size()); }

    void run(std::function<void()> task) override
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
                // Empty here means ending_ is set; while tasks remain they are still taken, so the
                // queue drains before the threads end.
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs without the lock, so other workers can go on. A task must not throw: an
            // exception leaving a thread ends the process.
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

std::unique_ptr<JobExecutor> makeThreadExecutor(int threads)
{
    return std::make_unique<ThreadExecutor>(threads);
}

int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    // hardware_concurrency() may give 0 when the count is unknown.
    return std::max(1, int(std::thread::hardware_concurrency()));
}
