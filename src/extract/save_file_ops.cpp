#include "extract/save_file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace {

int openNameless(int folder, mode_t mode)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

const SaveFileOps kSystemOps{::fdatasync, ::fsync, ::fallocate, openNameless};

std::atomic<const SaveFileOps *> current{&kSystemOps};

} // namespace

const SaveFileOps &saveFileOps()
{
    return *current.load(std::memory_order_acquire);
}

const SaveFileOps &systemSaveFileOps()
{
    return kSystemOps;
}

ScopedSaveFileOps::ScopedSaveFileOps(const SaveFileOps &ops)
    : previous_(current.exchange(&ops, std::memory_order_acq_rel))
{
}

ScopedSaveFileOps::~ScopedSaveFileOps()
{
    current.store(previous_, std::memory_order_release);
}
