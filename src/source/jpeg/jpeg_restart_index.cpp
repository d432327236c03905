#include "source/jpeg/jpeg_restart_index.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kRst0 = 0xD0, kRst7 = 0xD7;
constexpr std::uint8_t kTem = 0x01;

bool isRestart(std::uint8_t code)
{
    return code >= kRst0 && code <= kRst7;
}

// The start-of-frame markers: 0xC0 to 0xCF but the Huffman and arithmetic
// table markers and the reserved JPG.
bool isFrame(std::uint8_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

} // namespace

std::optional<std::size_t> frameHeightOffset(std::span<const std::uint8_t> data, std::size_t scanStart)
{
    const std::size_t end = std::min(scanStart, data.size());
    if (end < 2 || data[0] != 0xFF || data[1] != kSoi)
        return std::nullopt;
    std::size_t pos = 2;
    for (;;) {
        // Past garbage and fill bytes to the next code, as the library goes.
        while (pos < end && data[pos] != 0xFF)
            ++pos;
        while (pos < end && data[pos] == 0xFF)
            ++pos;
        if (pos >= end)
            return std::nullopt;
        const std::uint8_t code = data[pos++];
        if (code == 0 || code == kTem || isRestart(code))
            continue;
        // Length, then for a frame the precision, the height and the width.
        if (end - pos < 2)
            return std::nullopt;
        if (isFrame(code))
            return end - pos >= 5 ? std::optional<std::size_t>(pos + 3) : std::nullopt;
        const std::size_t length = std::size_t(data[pos]) << 8 | data[pos + 1];
        if (length < 2 || length > end - pos)
            return std::nullopt;
        pos += length;
    }
}

std::optional<std::vector<std::size_t>> indexRestartPoints(std::span<const std::uint8_t> data, std::size_t scanStart,
                                                           std::int64_t restartsPerPoint, int lastPoint)
{
    if (restartsPerPoint <= 0 || lastPoint < 0 || std::size_t(lastPoint) >= kMaxIndexedRestartPoints
        || scanStart > data.size())
        return std::nullopt;
    std::vector<std::size_t> points{scanStart};
    points.reserve(std::size_t(lastPoint) + 1);
    const std::int64_t lastMarker = std::int64_t(lastPoint) * restartsPerPoint;
    const std::uint8_t *const begin = data.data();
    const std::uint8_t *const end = begin + data.size();
    const std::uint8_t *at = begin + scanStart;
    for (std::int64_t markers = 0; markers < lastMarker;) {
        const auto *ff = static_cast<const std::uint8_t *>(std::memchr(at, 0xFF, std::size_t(end - at)));
        if (!ff)
            return std::nullopt;
        const std::uint8_t *code = ff + 1;
        while (code < end && *code == 0xFF)
            ++code;
        if (code == end)
            return std::nullopt;
        at = code + 1;
        if (*code == 0)
            continue; // a stuffed 0xFF data byte
        if (*code != kRst0 + (markers & 7))
            return std::nullopt;
        ++markers;
        if (markers % restartsPerPoint == 0)
            points.push_back(std::size_t(at - begin));
    }
    return points;
}
