#pragma once

// Finding, in a JPEG file's bytes, what a band decoded from a restart marker
// on needs: where the frame height is written, and where the entropy-coded
// data goes on after every so many restart markers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Starts of stretches indexed at most: one for each iMCU row of the
// tallest frame (65535 rows in iMCU rows of 8).
inline constexpr std::size_t kMaxIndexedRestartPoints = 8192;

// The offset of the two bytes of the frame height in the first
// start-of-frame marker, found as the library's marker reader walks the
// markers from the start-of-image one; none before `scanStart`, the first
// byte of the entropy-coded data.
std::optional<std::size_t> frameHeightOffset(std::span<const std::uint8_t> data, std::size_t scanStart);

// The offsets where the entropy-coded data starting at `scanStart` goes on
// after marker number n * `restartsPerPoint` (n = 0 gives `scanStart`), for
// n up to `lastPoint`. The data is searched for its markers (memchr for
// 0xFF, past stuffed zeros and fill bytes) no further than that last one.
// None when a marker comes that is not the next restart marker (RST0 to
// RST7 in turn, from the start of the scan), when the data ends first, or
// past kMaxIndexedRestartPoints: the library would not restart there as a
// decode from the start of the scan does.
std::optional<std::vector<std::size_t>> indexRestartPoints(std::span<const std::uint8_t> data, std::size_t scanStart,
                                                           std::int64_t restartsPerPoint, int lastPoint);
