#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

constexpr const char *kEraseToEnd = "\x1b[K";

std::string clockText(double seconds)
{
    const long long s = std::llround(std::max(seconds, 0.0));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

} // namespace

std::string progressText(const ProgressCounts &counts, double seconds)
{
    std::string text = std::to_string(counts.done) + "/" + std::to_string(counts.total) + " done, "
                       + std::to_string(counts.failed) + " failed, ";
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f Mpx/s", seconds > 0 ? double(counts.pixels) / 1e6 / seconds : 0.0);
    text += rate;
    text += ", " + clockText(seconds) + " elapsed";
    if (counts.done > 0 && counts.done < counts.total)
        text += ", " + clockText(seconds / counts.done * (counts.total - counts.done)) + " left";
    return text;
}

void ProgressLine::update(const ProgressCounts &counts, double seconds)
{
    if (redraws_ > 0 && seconds - lastDrawn_ < 1.0 / kProgressRedrawsPerSecond)
        return;
    draw(counts, seconds);
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    terminal_ << '\r' << kEraseToEnd;
    terminal_.flush();
    shown_ = false;
}

void ProgressLine::finish(const ProgressCounts &counts, double seconds)
{
    draw(counts, seconds);
    terminal_ << '\n';
    terminal_.flush();
    shown_ = false;
}

void ProgressLine::draw(const ProgressCounts &counts, double seconds)
{
    terminal_ << '\r' << progressText(counts, seconds) << kEraseToEnd;
    terminal_.flush();
    lastDrawn_ = seconds;
    shown_ = true;
    ++redraws_;
}
