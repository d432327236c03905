#include "source/jpeg/jpeg_point_band.h"

#include <cstdlib>

namespace jpegdecode {

namespace {

constexpr int kMaxDcCategory = 11;
constexpr std::uint8_t kEndOfBlock = 0x00;

// Bits to bytes, most significant first, a zero stuffed after each 0xFF.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    void put(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = std::uint8_t(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8)
                flush();
        }
    }
    // A whole byte, when the writer stands at a byte boundary.
    void putByte(std::uint8_t byte)
    {
        if (filled_) {
            put(byte, 8);
            return;
        }
        byte_ = byte;
        flush();
    }
    // Pads with one bits to the byte boundary.
    void pad()
    {
        if (filled_)
            put(0xFF, 8 - filled_);
    }

private:
    void flush()
    {
        out_.push_back(byte_);
        if (byte_ == 0xFF)
            out_.push_back(0);
        byte_ = 0;
        filled_ = 0;
    }

    std::vector<std::uint8_t> &out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

int category(int magnitude)
{
    int c = 0;
    while (magnitude >> c)
        ++c;
    return c;
}

// The DC differences of one component's blocks in the made row: each as
// large as a category the table has allows, until they add up to `sum`.
bool splitPredictor(const HuffmanLookup &table, int sum, int blocks, std::vector<int> &diffs)
{
    diffs.assign(std::size_t(blocks), 0);
    int left = sum;
    std::uint32_t code;
    int length;
    for (int b = 0; b < blocks && left; ++b) {
        int c = std::min(category(std::abs(left)), kMaxDcCategory);
        while (c > 0 && !codeOf(table, std::uint8_t(c), code, length))
            --c;
        if (c == 0)
            return false;
        const int step = std::min(std::abs(left), (1 << c) - 1);
        diffs[std::size_t(b)] = left > 0 ? step : -step;
        left -= diffs[std::size_t(b)];
    }
    return left == 0;
}

bool putSymbol(BitWriter &w, const HuffmanLookup &t, int symbol)
{
    std::uint32_t code;
    int length;
    if (!codeOf(t, std::uint8_t(symbol), code, length))
        return false;
    w.put(code, length);
    return true;
}

// The made iMCU row: every block's DC difference and an end of block.
bool putMadeRow(BitWriter &w, const JpegScanHeader &h, const JpegEntropyPoint &at)
{
    // Each component's blocks in the row, in the order of the scan.
    std::array<int, kMaxScanComponents> blocks{};
    for (int b = 0; b < h.blocksInMcu; ++b)
        blocks[h.blockComponent[std::size_t(b)]] += int(h.mcusPerIMcuRow);
    std::array<std::vector<int>, kMaxScanComponents> diffs;
    for (int c = 0; c < h.components; ++c)
        if (!splitPredictor(h.dc[std::size_t(h.component[std::size_t(c)].dc)], at.dc[std::size_t(c)],
                            blocks[std::size_t(c)], diffs[std::size_t(c)]))
            return false;
    std::array<std::size_t, kMaxScanComponents> next{};
    for (std::int64_t m = 0; m < h.mcusPerIMcuRow; ++m)
        for (int b = 0; b < h.blocksInMcu; ++b) {
            const int c = h.blockComponent[std::size_t(b)];
            const JpegScanComponent &comp = h.component[std::size_t(c)];
            const int d = diffs[std::size_t(c)][next[std::size_t(c)]++];
            const int cat = category(std::abs(d));
            if (!putSymbol(w, h.dc[std::size_t(comp.dc)], cat))
                return false;
            if (cat)
                w.put(std::uint32_t(d > 0 ? d : d + (1 << cat) - 1), cat);
            if (!putSymbol(w, h.ac[std::size_t(comp.ac)], kEndOfBlock))
                return false;
        }
    return true;
}

// The next data byte after the one at `i`, past a stuffed zero.
std::size_t nextDataByte(std::span<const std::uint8_t> data, std::size_t i)
{
    return i + (data[i] == 0xFF ? 2 : 1);
}

} // namespace

std::optional<std::vector<std::uint8_t>> pointStretch(const JpegScanHeader &h, std::span<const std::uint8_t> data,
                                                      const JpegEntropyPoint &at, std::uint64_t untilBit)
{
    if (untilBit < at.bit || (untilBit + 7) / 8 > data.size())
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t((untilBit - at.bit) / 8) + 4096);
    BitWriter w(out);
    if (!putMadeRow(w, h, at))
        return std::nullopt;
    std::size_t i = std::size_t(at.bit / 8);
    int skipBits = int(at.bit % 8); // of the first byte, already read
    const std::size_t lastByte = std::size_t(untilBit / 8);
    while (i < lastByte) {
        if (skipBits)
            w.put(data[i], 8 - skipBits);
        else
            w.putByte(data[i]);
        skipBits = 0;
        i = nextDataByte(data, i);
    }
    if (const int tail = int(untilBit % 8) - skipBits; tail > 0)
        w.put(std::uint32_t(data[i]) >> (8 - int(untilBit % 8)), tail);
    w.pad();
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

bool decodeFromPoint(std::span<const std::uint8_t> data, const JpegScanHeader &h, const JpegEntropyPoint &at,
                     std::uint64_t untilBit, const JpegOptions &options, const DecodeTarget &target, int first,
                     int end)
{
    if (at.row < 1)
        return false;
    const int iMcuRows = 8 * h.maxV;
    const int shift = (at.row - 1) * iMcuRows; // the band's row r is the picture's row r + shift
    const int frameRows = h.height - shift;
    if (first < shift + iMcuRows || end <= first || end > h.height)
        return false;
    const std::optional<std::vector<std::uint8_t>> stretch = pointStretch(h, data, at, untilBit);
    if (!stretch)
        return false;
    Session s;
    s.source.own[0] = std::uint8_t(frameRows >> 8);
    s.source.own[1] = std::uint8_t(frameRows & 0xFF);
    const std::uint8_t *bytes = data.data();
    const WindowSource::Piece pieces[] = {
        {bytes, bytes + h.heightAt, false},
        {s.source.own, s.source.own + 2, false},
        {bytes + h.heightAt + 2, bytes + h.scanStart, false},
        {stretch->data(), stretch->data() + stretch->size(), false},
    };
    s.source.reset(pieces, int(std::size(pieces)), nullptr);
    openSession(s);
    if (s.cinfo.image_height != JDIMENSION(frameRows))
        return false;
    const OutputMode mode = configureOutput(s.cinfo, options);
    if (!calcOutputDimensions(s))
        throw s.failure();
    std::vector<JSAMPLE> row(std::size_t(s.cinfo.output_width) * std::size_t(s.cinfo.output_components));
    DecodeTarget own = target;
    own.mode = mode;
    own.rowShift = shift;
    own.row = row.data();
    if (!startRows(s, JDIMENSION(first - shift)) || !readRows(s, own, JDIMENSION(end - shift), nullptr))
        throw s.failure();
    abortRows(s);
    return true;
}

} // namespace jpegdecode
