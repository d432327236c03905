#pragma once

#include <signal.h>

// Holds SIGPIPE and SIGXFSZ back from the calling thread while alive, so
// that a write to a pipe whose reader has gone, or past the file-size limit,
// fails with EPIPE or EFBIG instead of ending the process. A signal raised
// meanwhile that was not pending before is taken away before the mask is
// restored.
class HeldWriteSignals {
public:
    HeldWriteSignals();
    ~HeldWriteSignals();
    HeldWriteSignals(const HeldWriteSignals &) = delete;
    HeldWriteSignals &operator=(const HeldWriteSignals &) = delete;

private:
    sigset_t held_;
    sigset_t previousMask_;
    sigset_t pendingBefore_;
};
