#pragma once

#include "extract/save_file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// Error numbers the save's calls fail with; 0: the real call runs.
struct SaveOpsErrors {
    int fdatasync = 0;
    int fsync = 0;
    int fallocate = 0;
    int openNameless = 0; // EOPNOTSUPP: a file system without nameless files
};

struct SaveOpsCalls {
    int fdatasync = 0;
    int fsync = 0;
    int fallocate = 0;
    int openNameless = 0;
};

// Called by the fake's fdatasync before the real one: the last moment
// before a replacing rename. Null: nothing.
inline void (*beforeFakeDataSync)() = nullptr;

// The save's syncs and reservation through counters that can be made to
// fail. One alive at a time; a forked child keeps the parent's.
class FakeSaveFileOps {
public:
    explicit FakeSaveFileOps(SaveOpsErrors errors = SaveOpsErrors()) : scope_(kOps)
    {
        errors_ = errors;
        calls_ = SaveOpsCalls();
    }

    static const SaveOpsCalls &calls() { return calls_; }

private:
    static bool failing(int error)
    {
        errno = error;
        return error != 0;
    }
    static int fdatasync(int fd)
    {
        ++calls_.fdatasync;
        if (beforeFakeDataSync)
            beforeFakeDataSync();
        return failing(errors_.fdatasync) ? -1 : ::fdatasync(fd);
    }
    static int fsync(int fd)
    {
        ++calls_.fsync;
        return failing(errors_.fsync) ? -1 : ::fsync(fd);
    }
    static int fallocate(int fd, int mode, off_t offset, off_t length)
    {
        ++calls_.fallocate;
        return failing(errors_.fallocate) ? -1 : ::fallocate(fd, mode, offset, length);
    }

    static int openNameless(int folder, mode_t mode)
    {
        ++calls_.openNameless;
        return failing(errors_.openNameless) ? -1 : systemSaveFileOps().openNameless(folder, mode);
    }

    static constexpr SaveFileOps kOps{fdatasync, fsync, fallocate, openNameless};
    static inline SaveOpsErrors errors_;
    static inline SaveOpsCalls calls_;
    ScopedSaveFileOps scope_;
};
