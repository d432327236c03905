#include "extract/held_signals.h"

#include <pthread.h>

#include <ctime>

namespace {
constexpr int kHeld[] = {SIGPIPE, SIGXFSZ};
}

HeldWriteSignals::HeldWriteSignals()
{
    sigemptyset(&held_);
    for (const int signal : kHeld)
        sigaddset(&held_, signal);
    pthread_sigmask(SIG_BLOCK, &held_, &previousMask_);
    sigpending(&pendingBefore_);
}

HeldWriteSignals::~HeldWriteSignals()
{
    sigset_t pending;
    sigpending(&pending);
    for (const int signal : kHeld) {
        if (sigismember(&previousMask_, signal) || sigismember(&pendingBefore_, signal)
            || !sigismember(&pending, signal))
            continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec now{0, 0};
        sigtimedwait(&one, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}
