#pragma once

#include <functional>
#include <memory>

// Where the jobs of a list run: a fixed set of worker threads. The runner
// hands it a task only when one of its workers is free.
class JobExecutor {
public:
    virtual ~JobExecutor() = default;
    virtual int workers() const = 0;
    virtual void run(std::function<void()> task) = 0;
};

// `threads` workers of its own (at least 1), ended when it is destroyed,
// after the tasks handed to it have run.
std::unique_ptr<JobExecutor> makeThreadExecutor(int threads);

// The CPUs this process may run on (its affinity mask), at least 1.
int usableCpus();
