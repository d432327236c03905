#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// The job list's progress on a terminal: one line, rewritten in place
// ("\r" ... erase to the end of the line), at most kProgressRedrawsPerSecond
// times a second. Times are seconds from the start, given by the caller.
inline constexpr int kProgressRedrawsPerSecond = 10;

struct ProgressCounts {
    int done = 0;   // finished, failed ones included
    int failed = 0;
    int total = 0;
    std::uint64_t pixels = 0; // texture pixels written by the finished jobs
};

// "12/200 done, 1 failed, 85.3 Mpx/s, 0:12 elapsed, 0:40 left"
std::string progressText(const ProgressCounts &counts, double seconds);

class ProgressLine {
public:
    explicit ProgressLine(std::ostream &terminal) : terminal_(terminal) {}

    // Draws the line unless it was drawn less than 1/10 s ago.
    void update(const ProgressCounts &counts, double seconds);
    // Empties the line, so that a message can be written at its start; a
    // later update() draws it again.
    void clear();
    // Draws the final state and ends the line.
    void finish(const ProgressCounts &counts, double seconds);

    int redraws() const { return redraws_; }

private:
    void draw(const ProgressCounts &counts, double seconds);

    std::ostream &terminal_;
    double lastDrawn_ = -1;
    bool shown_ = false;
    int redraws_ = 0;
};
