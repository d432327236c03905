#include "extract/save_file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace {

const SaveFileOps kSystemOps{::fdatasync, ::fsync, ::fallocate};

std::atomic<const SaveFileOps *> current{&kSystemOps};

} // namespace

const SaveFileOps &saveFileOps()
{
    return *current.load(std::memory_order_acquire);
}

ScopedSaveFileOps::ScopedSaveFileOps(const SaveFileOps &ops)
    : previous_(current.exchange(&ops, std::memory_order_acq_rel))
{
}

ScopedSaveFileOps::~ScopedSaveFileOps()
{
    current.store(previous_, std::memory_order_release);
}
