#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// A program started without a display, its standard output on a descriptor
// of the caller's and its standard error collected in a file. It is killed
// and reaped when the object goes, so that no test leaves it behind.
class SpawnedProgram {
public:
    // `outputFd` becomes the program's standard output and `inputFd`, unless
    // -1, its standard input.
    SpawnedProgram(const std::string &program, const std::vector<std::string> &arguments, int outputFd,
                   int inputFd = -1);
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram &) = delete;
    SpawnedProgram &operator=(const SpawnedProgram &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits at most `seconds` for the end; the waitpid status, or -1 when it
    // did not end in time (it is killed then).
    int wait(double seconds);

    // What it wrote on standard error.
    std::string errors() const;

    // Its peak resident memory so far in KiB (VmHWM), 0 once it has ended.
    // Read from /proc while it runs: the rusage of a spawned child would
    // count the memory of the test process that spawned it.
    long peakKilobytes() const;
    // The highest peakKilobytes() that wait() saw while waiting.
    long peakSeenKilobytes() const { return peakSeen_; }

private:
    pid_t pid_ = -1;
    long peakSeen_ = 0;
    std::string errorsPath_;
};

// The built flatora-extract.
std::string extractProgram();

} // namespace testsupport
