#pragma once

#include <cstdint>

// What a sweep counted: the window keeps both after "Do it !".
struct ResampleCounts {
    std::int32_t columns = 0; // columns swept (the final Column)
    std::int32_t rows = 0;    // samples taken in the last column (the final Row)
};
