#include "source/jpeg/jpeg_markers.h"

namespace {

constexpr std::uint8_t kTem = 0x01, kRst0 = 0xD0, kRst7 = 0xD7;

} // namespace

bool startsJpegImage(std::span<const std::uint8_t> data)
{
    return data.size() >= 2 && data[0] == 0xFF && data[1] == kJpegSoi;
}

bool isJpegFrameMarker(std::uint8_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

std::optional<JpegMarker> nextJpegMarker(std::span<const std::uint8_t> data, std::size_t pos)
{
    const std::size_t end = data.size();
    for (;;) {
        while (pos < end && data[pos] != 0xFF)
            ++pos;
        while (pos < end && data[pos] == 0xFF)
            ++pos;
        if (pos >= end)
            return std::nullopt;
        const std::uint8_t code = data[pos++];
        if (code == 0 || code == kTem || (code >= kRst0 && code <= kRst7))
            continue;
        if (end - pos < 2)
            return std::nullopt;
        return JpegMarker{code, pos};
    }
}

std::optional<std::size_t> jpegSegmentLength(std::span<const std::uint8_t> data, const JpegMarker &marker)
{
    const std::size_t length = std::size_t(data[marker.at]) << 8 | data[marker.at + 1];
    if (length < 2 || length > data.size() - marker.at)
        return std::nullopt;
    return length;
}
