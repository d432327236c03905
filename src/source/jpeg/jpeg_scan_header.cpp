#include "source/jpeg/jpeg_scan_header.h"

#include "source/jpeg/jpeg_markers.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kSof0 = 0xC0, kSof1 = 0xC1, kDht = 0xC4, kSos = 0xDA, kDri = 0xDD, kEoi = 0xD9;
constexpr int kMaxCodeLength = 16;
// The largest magnitude category of a DC difference of 8-bit samples.
constexpr int kMaxDcCategory = 11;

// Builds `t` from the code counts of each length and the symbols; false for
// a table whose codes do not fit their lengths.
bool buildLookup(HuffmanLookup &t, const std::uint8_t *counts, const std::uint8_t *symbols, int total, bool isDc)
{
    t = HuffmanLookup{};
    std::copy(symbols, symbols + total, t.values.begin());
    std::int32_t code = 0;
    int index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        const int count = counts[length - 1];
        t.valueOffset[std::size_t(length)] = index - code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            if (code >= (std::int32_t(1) << length))
                return false;
            const std::uint8_t symbol = symbols[index];
            if (isDc && symbol > kMaxDcCategory)
                return false;
            if (length <= HuffmanLookup::kFastBits) {
                const int shift = HuffmanLookup::kFastBits - length;
                const std::uint16_t entry = std::uint16_t(length << 8 | symbol);
                for (int k = 0; k < (1 << shift); ++k)
                    t.fast[std::size_t(code << shift | k)] = entry;
            }
        }
        t.maxCode[std::size_t(length)] = count ? code - 1 : -1;
        t.counts[std::size_t(length)] = std::uint8_t(count);
        code <<= 1;
    }
    t.maxCode[kMaxCodeLength + 1] = 0x7FFFFFFF; // ends the search of decodeSlow
    t.defined = true;
    return true;
}

bool readTables(JpegScanHeader &h, const std::uint8_t *p, std::size_t length)
{
    while (length > 0) {
        if (length < 17)
            return false;
        const int cls = p[0] >> 4, slot = p[0] & 15;
        if (cls > 1 || slot > 3)
            return false;
        int total = 0;
        for (int i = 0; i < kMaxCodeLength; ++i)
            total += p[1 + i];
        if (total > 256 || std::size_t(17 + total) > length)
            return false;
        HuffmanLookup &t = cls == 0 ? h.dc[std::size_t(slot)] : h.ac[std::size_t(slot)];
        if (!buildLookup(t, p + 1, p + 17, total, cls == 0))
            return false;
        p += 17 + total;
        length -= std::size_t(17 + total);
    }
    return true;
}

bool readFrame(JpegScanHeader &h, const std::uint8_t *p, std::size_t length)
{
    if (length < 6 || p[0] != 8)
        return false;
    h.height = p[1] << 8 | p[2];
    h.width = p[3] << 8 | p[4];
    h.components = p[5];
    if (h.width == 0 || h.height == 0 || h.components < 1 || h.components > kMaxScanComponents
        || length < std::size_t(6 + 3 * h.components))
        return false;
    for (int i = 0; i < h.components; ++i) {
        JpegScanComponent &c = h.component[std::size_t(i)];
        c.h = p[7 + 3 * i] >> 4;
        c.v = p[7 + 3 * i] & 15;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
            return false;
        h.maxH = std::max(h.maxH, c.h);
        h.maxV = std::max(h.maxV, c.v);
    }
    return true;
}

// The scan's components in the frame's order, their tables, and the
// geometry of its MCUs.
bool readScan(JpegScanHeader &h, const std::uint8_t *p, std::size_t length, const std::uint8_t *frameIds)
{
    if (h.components == 0 || length < 1 || p[0] != h.components || length < std::size_t(4 + 2 * h.components))
        return false;
    for (int i = 0; i < h.components; ++i) {
        // The library takes the scan's components in any order; this scanner
        // only in the frame's.
        if (p[1 + 2 * i] != frameIds[i])
            return false;
        JpegScanComponent &c = h.component[std::size_t(i)];
        c.dc = p[2 + 2 * i] >> 4;
        c.ac = p[2 + 2 * i] & 15;
        if (c.dc > 3 || c.ac > 3 || !h.dc[std::size_t(c.dc)].defined || !h.ac[std::size_t(c.ac)].defined)
            return false;
        c.widthInBlocks = int((std::int64_t(h.width) * c.h + 8 * h.maxH - 1) / (8 * h.maxH));
        c.heightInBlocks = int((std::int64_t(h.height) * c.v + 8 * h.maxV - 1) / (8 * h.maxV));
    }
    const std::uint8_t *tail = p + 1 + 2 * h.components; // spectral selection and approximation
    if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0)
        return false;
    h.iMcuRows = (h.height + 8 * h.maxV - 1) / (8 * h.maxV);
    if (h.components == 1) {
        // One block an MCU, in rows of the component's blocks.
        const JpegScanComponent &c = h.component[0];
        h.blocksInMcu = 1;
        h.blockComponent[0] = 0;
        h.mcusPerIMcuRow = std::int64_t(c.widthInBlocks) * c.v;
        h.mcus = std::int64_t(c.widthInBlocks) * c.heightInBlocks;
        return true;
    }
    int blocks = 0;
    for (int i = 0; i < h.components; ++i) {
        const JpegScanComponent &c = h.component[std::size_t(i)];
        if (blocks + c.h * c.v > kMaxBlocksPerMcu)
            return false;
        for (int b = 0; b < c.h * c.v; ++b)
            h.blockComponent[std::size_t(blocks++)] = std::uint8_t(i);
    }
    h.blocksInMcu = blocks;
    h.mcusPerIMcuRow = (h.width + 8 * h.maxH - 1) / (8 * h.maxH);
    h.mcus = h.mcusPerIMcuRow * h.iMcuRows;
    return true;
}

} // namespace

bool codeOf(const HuffmanLookup &t, std::uint8_t symbol, std::uint32_t &code, int &length)
{
    std::uint32_t next = 0;
    int index = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        for (int i = 0; i < t.counts[std::size_t(l)]; ++i, ++index, ++next)
            if (t.values[std::size_t(index)] == symbol) {
                code = next;
                length = l;
                return true;
            }
        next <<= 1;
    }
    return false;
}

std::optional<JpegScanHeader> readScanHeader(std::span<const std::uint8_t> data)
{
    if (!startsJpegImage(data))
        return std::nullopt;
    JpegScanHeader h;
    std::uint8_t frameIds[kMaxScanComponents] = {};
    bool frame = false;
    std::size_t pos = 2;
    for (;;) {
        const std::optional<JpegMarker> marker = nextJpegMarker(data, pos);
        if (!marker || marker->code == kEoi || marker->code == kJpegSoi)
            return std::nullopt;
        const std::uint8_t code = marker->code;
        pos = marker->at;
        const std::optional<std::size_t> segment = jpegSegmentLength(data, *marker);
        if (!segment)
            return std::nullopt;
        const std::size_t length = *segment;
        const std::uint8_t *body = data.data() + pos + 2;
        const std::size_t bodyLength = length - 2;
        if (isJpegFrameMarker(code)) {
            if (frame || (code != kSof0 && code != kSof1) || !readFrame(h, body, bodyLength))
                return std::nullopt;
            frame = true;
            h.heightAt = pos + 3;
            for (int i = 0; i < h.components; ++i)
                frameIds[i] = body[6 + 3 * i];
        } else if (code == kDht) {
            if (!readTables(h, body, bodyLength))
                return std::nullopt;
        } else if (code == kDri) {
            if (bodyLength < 2)
                return std::nullopt;
            h.restartInterval = body[0] << 8 | body[1];
        } else if (code == kSos) {
            if (!frame || !readScan(h, body, bodyLength, frameIds))
                return std::nullopt;
            h.scanStart = pos + length;
            return h;
        }
        pos += length;
    }
}
