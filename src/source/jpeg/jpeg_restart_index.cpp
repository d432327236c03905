#include "source/jpeg/jpeg_restart_index.h"

#include "source/jpeg/jpeg_markers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kRst0 = 0xD0;

} // namespace

std::optional<std::size_t> frameHeightOffset(std::span<const std::uint8_t> data, std::size_t scanStart)
{
    const std::span<const std::uint8_t> headers = data.first(std::min(scanStart, data.size()));
    if (!startsJpegImage(headers))
        return std::nullopt;
    for (std::size_t pos = 2;;) {
        const std::optional<JpegMarker> marker = nextJpegMarker(headers, pos);
        if (!marker)
            return std::nullopt;
        // Length, then for a frame the precision, the height and the width.
        if (isJpegFrameMarker(marker->code))
            return headers.size() - marker->at >= 5 ? std::optional<std::size_t>(marker->at + 3) : std::nullopt;
        const std::optional<std::size_t> length = jpegSegmentLength(headers, *marker);
        if (!length)
            return std::nullopt;
        pos = marker->at + *length;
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
