#pragma once

#include <QByteArray>

// SIGINT, SIGTERM and SIGHUP end the process without leaving a save's
// temporary file behind: the handler removes every temporary name a save
// holds, then ends the process by the same signal. A stretch of a save that
// must not be cut (a write in place, the making or removing of a temporary
// name) holds the signal back until it is done.

// Installs the handlers for those of the three signals whose disposition is
// the default; one the caller's parent set to be ignored stays ignored.
// Call once, early in main, before threads start.
void removeTemporaryFilesOnEndingSignals();

// A stretch that an ending signal does not cut: a signal that comes meanwhile
// ends the process when the last such stretch is over. Once a signal has come,
// a new stretch does not start: its thread waits for the process to end.
// Stretches may nest.
class UncutStretch {
public:
    UncutStretch();
    ~UncutStretch();
    UncutStretch(const UncutStretch &) = delete;
    UncutStretch &operator=(const UncutStretch &) = delete;
};

// Temporary names held at once by the whole process.
inline constexpr int kMaxHeldTemporaryNames = 1024;

// A temporary name in a folder that an ending signal removes while it is
// held. Take and release it inside an UncutStretch, together with the call
// that makes or removes the name, so that the handler never sees one without
// the other.
class HeldTemporaryName {
public:
    HeldTemporaryName() = default;
    ~HeldTemporaryName() { release(); }
    HeldTemporaryName(const HeldTemporaryName &) = delete;
    HeldTemporaryName &operator=(const HeldTemporaryName &) = delete;

    // False when every slot is taken or the name is too long for one.
    bool hold(int folder, const QByteArray &name);
    void release();

private:
    int slot_ = -1;
};
