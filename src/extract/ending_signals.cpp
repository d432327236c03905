#include "extract/ending_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler reads the heldNames with nothing but atomics and plain loads, as a
// signal handler may: a slot's folder and name are written before it is
// marked held and not changed until it is free again.
struct NameSlot {
    std::atomic<bool> held{false};
    std::atomic<bool> taken{false};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

NameSlot heldNames[kMaxHeldTemporaryNames];

std::atomic<int> endingSignal{0};    // the first ending signal that came
std::atomic<int> openStretches{0};   // UncutStretch objects alive, all threads
std::atomic<bool> endStarted{false}; // one thread removes the names and ends
thread_local int stretchDepth = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

[[noreturn]] void waitForTheEnd()
{
    for (;;) {
        const timespec second{1, 0};
        ::nanosleep(&second, nullptr);
    }
}

// Only async-signal-safe calls: it may run in the handler.
[[noreturn]] void removeNamesAndEnd()
{
    if (endStarted.exchange(true))
        waitForTheEnd(); // another thread is at it
    for (NameSlot &slot : heldNames) {
        if (slot.held.load(std::memory_order_acquire))
            ::unlinkat(slot.folder, slot.name, 0);
    }
    const int signal = endingSignal.load();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal); // not reached: the signal ends the process
}

void onEndingSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    endingSignal.compare_exchange_strong(none, signal);
    // A stretch under way ends the process when it is over.
    if (openStretches.load() == 0)
        removeNamesAndEnd();
    errno = savedErrno;
}

} // namespace

void removeTemporaryFilesOnEndingSignals()
{
    for (const int signal : kEndingSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL
            || (previous.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kEndingSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

UncutStretch::UncutStretch()
{
    if (stretchDepth++ > 0)
        return;
    openStretches.fetch_add(1);
    if (endingSignal.load() == 0)
        return;
    // A signal came first: no new stretch. The last one to close ends the
    // process, which may be this one.
    if (openStretches.fetch_sub(1) == 1)
        removeNamesAndEnd();
    waitForTheEnd();
}

UncutStretch::~UncutStretch()
{
    if (--stretchDepth > 0)
        return;
    if (openStretches.fetch_sub(1) == 1 && endingSignal.load() != 0)
        removeNamesAndEnd();
}

bool HeldTemporaryName::hold(int folder, const QByteArray &name)
{
    release();
    if (name.size() > NAME_MAX || name.contains('\0'))
        return false;
    for (int i = 0; i < kMaxHeldTemporaryNames; ++i) {
        NameSlot &slot = heldNames[i];
        bool free = false;
        if (!slot.taken.compare_exchange_strong(free, true))
            continue;
        slot.folder = folder;
        std::memcpy(slot.name, name.constData(), std::size_t(name.size()));
        slot.name[name.size()] = '\0';
        slot.held.store(true, std::memory_order_release);
        slot_ = i;
        return true;
    }
    return false;
}

void HeldTemporaryName::release()
{
    if (slot_ < 0)
        return;
    NameSlot &slot = heldNames[slot_];
    slot.held.store(false, std::memory_order_release);
    slot.taken.store(false, std::memory_order_release);
    slot_ = -1;
}
