#include "source/icon/png_chunks.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kChunkFrameBytes = 4 + 4 + 4; // length, type, CRC
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff; // the format's own limit
constexpr std::uint32_t kHeaderChunkLength = 13;
constexpr std::array<const char *, 5> kEssential = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};

std::uint32_t loadBe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool isType(const std::uint8_t *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

} // namespace

std::optional<QByteArray> essentialPngChunks(std::span<const std::uint8_t> png)
{
    if (png.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), png.begin()))
        return std::nullopt;
    QByteArray out(reinterpret_cast<const char *>(kSignature.data()), qsizetype(kSignature.size()));
    std::size_t pos = kSignature.size();
    for (bool first = true;; first = false) {
        if (png.size() - pos < kChunkFrameBytes)
            return std::nullopt;
        const std::uint32_t length = loadBe32(png.data() + pos);
        const std::uint8_t *type = png.data() + pos + 4;
        if (length > kMaxChunkLength || length > png.size() - pos - kChunkFrameBytes)
            return std::nullopt;
        if (first != isType(type, "IHDR") || (first && length != kHeaderChunkLength))
            return std::nullopt;
        const std::size_t chunkBytes = kChunkFrameBytes + length;
        if (std::any_of(kEssential.begin(), kEssential.end(), [type](const char *name) { return isType(type, name); }))
            out.append(reinterpret_cast<const char *>(png.data() + pos), qsizetype(chunkBytes));
        pos += chunkBytes;
        if (isType(type, "IEND"))
            return out;
    }
}
