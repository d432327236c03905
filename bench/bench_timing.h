#pragma once
// The figures of a series of timed rounds, for the benchmarks.

#include <algorithm>
#include <vector>

namespace bench {

// Milliseconds of timed rounds.
struct Timing {
    std::vector<double> ms;
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double max() const { return *std::max_element(ms.begin(), ms.end()); }
};

} // namespace bench
