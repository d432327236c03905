#pragma once

#include <sys/types.h>

// The few system calls of a save whose failures a test cannot bring about
// with a real disk: a sync that fails, a file system that cannot reserve
// space or make a nameless file. The save calls them only through
// saveFileOps().
struct SaveFileOps {
    int (*fdatasync)(int fd);
    int (*fsync)(int fd);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    // A nameless file in the folder (O_TMPFILE), to be named later through
    // /proc/self/fd: a descriptor, or -1 with errno where either is missing.
    int (*openNameless)(int folder, mode_t mode);
};

// The system's own calls unless a ScopedSaveFileOps is alive.
const SaveFileOps &saveFileOps();

// The system's own calls, for a test's operations that wrap them.
const SaveFileOps &systemSaveFileOps();

// Makes the save use `ops` while alive; for tests. Not to be nested across
// threads: the previous operations come back when it is destroyed.
class ScopedSaveFileOps {
public:
    explicit ScopedSaveFileOps(const SaveFileOps &ops);
    ~ScopedSaveFileOps();
    ScopedSaveFileOps(const ScopedSaveFileOps &) = delete;
    ScopedSaveFileOps &operator=(const ScopedSaveFileOps &) = delete;

private:
    const SaveFileOps *previous_;
};
