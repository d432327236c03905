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

    // The low `count` bits (up to 16) of `bits`.
    void put(std::uint32_t bits, int count)
    {
        acc_ = acc_ << count | (bits & ((std::uint32_t(1) << count) - 1));
        filled_ += count;
        while (filled_ >= 8) {
            filled_ -= 8;
            const auto byte = std::uint8_t(acc_ >> filled_);
            out_.push_back(byte);
            if (byte == 0xFF)
                out_.push_back(0);
        }
    }
    int filled() const { return filled_; }

private:
    std::vector<std::uint8_t> &out_;
    std::uint64_t acc_ = 0;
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

// Each component's DC differences in the made row.
bool madeDifferences(const JpegScanHeader &h, const JpegEntropyPoint &at,
                     std::array<std::vector<int>, kMaxScanComponents> &diffs)
{
    std::array<int, kMaxScanComponents> blocks{};
    for (int b = 0; b < h.blocksInMcu; ++b)
        blocks[h.blockComponent[std::size_t(b)]] += int(h.mcusPerIMcuRow);
    for (int c = 0; c < h.components; ++c)
        if (!splitPredictor(h.dc[std::size_t(h.component[std::size_t(c)].dc)], at.dc[std::size_t(c)],
                            blocks[std::size_t(c)], diffs[std::size_t(c)]))
            return false;
    return true;
}

// AC codes the made row's first MCU carries besides, in the first block of
// their component: their bits (code and value) bring the row to the bit of
// the point within its byte.
struct ExtraCode {
    int component;
    int symbol; // run and size; the value is the largest of its size
};

// Writes the made iMCU row: every block's DC difference and an end of
// block, the first blocks with `extra` before it.
bool putMadeRow(BitWriter &w, const JpegScanHeader &h, const std::array<std::vector<int>, kMaxScanComponents> &diffs,
                const std::vector<ExtraCode> &extra)
{
    std::array<std::size_t, kMaxScanComponents> next{};
    for (std::int64_t m = 0; m < h.mcusPerIMcuRow; ++m)
        for (int b = 0; b < h.blocksInMcu; ++b) {
            const int c = h.blockComponent[std::size_t(b)];
            const JpegScanComponent &comp = h.component[std::size_t(c)];
            const bool first = next[std::size_t(c)] == 0;
            const int d = diffs[std::size_t(c)][next[std::size_t(c)]++];
            const int cat = category(std::abs(d));
            if (!putSymbol(w, h.dc[std::size_t(comp.dc)], cat))
                return false;
            if (cat)
                w.put(std::uint32_t(d > 0 ? d : d + (1 << cat) - 1), cat);
            for (const ExtraCode &e : extra)
                if (first && e.component == c) {
                    putSymbol(w, h.ac[std::size_t(comp.ac)], e.symbol);
                    w.put(0xFFFF, e.symbol & 15);
                }
            if (!putSymbol(w, h.ac[std::size_t(comp.ac)], kEndOfBlock))
                return false;
        }
    return true;
}

// Up to 7 codes of each of two kinds whose bits come to `bits` modulo 8,
// within the 63 coefficients of a block; none when the tables have none.
std::optional<std::vector<ExtraCode>> aligningCodes(const JpegScanHeader &h, int bits)
{
    struct Kind {
        ExtraCode code;
        int bits, coefficients;
    };
    std::vector<Kind> kinds;
    for (int c = 0; c < h.components; ++c)
        for (int symbol = 1; symbol < 256; ++symbol) {
            std::uint32_t code;
            int length;
            const int size = symbol & 15;
            if ((size || symbol == 0xF0) && codeOf(h.ac[std::size_t(h.component[std::size_t(c)].ac)],
                                                   std::uint8_t(symbol), code, length))
                kinds.push_back({{c, symbol}, length + size, size ? (symbol >> 4) + 1 : 16});
        }
    if (bits == 0)
        return std::vector<ExtraCode>{};
    for (int n = 1; n < 8; ++n)
        for (const Kind &a : kinds)
            for (int k = 0; k < 8; ++k)
                for (const Kind &b : kinds) {
                    const int sameBlock = a.code.component == b.code.component;
                    if ((n * a.bits + k * b.bits) % 8 != bits || n * a.coefficients > 63 || k * b.coefficients > 63
                        || (sameBlock && n * a.coefficients + k * b.coefficients > 63))
                        continue;
                    std::vector<ExtraCode> codes(std::size_t(n), a.code);
                    codes.insert(codes.end(), std::size_t(k), b.code);
                    return codes;
                }
    return std::nullopt;
}

// The next data byte after the one at `i`, past a stuffed zero.
std::size_t nextDataByte(std::span<const std::uint8_t> data, std::size_t i)
{
    return i + (data[i] == 0xFF ? 2 : 1);
}

} // namespace

std::optional<std::vector<std::uint8_t>> madeRow(const JpegScanHeader &h, std::span<const std::uint8_t> data,
                                                 const JpegEntropyPoint &at)
{
    const std::size_t byte = std::size_t(at.bit / 8);
    const int read = int(at.bit % 8); // bits of that byte before the point
    if (byte >= data.size())
        return std::nullopt;
    std::array<std::vector<int>, kMaxScanComponents> diffs;
    if (!madeDifferences(h, at, diffs))
        return std::nullopt;
    // The row's length without extra codes, to find the codes that bring it
    // to `read` bits past a byte boundary.
    std::vector<std::uint8_t> out;
    BitWriter plain(out);
    if (!putMadeRow(plain, h, diffs, {}))
        return std::nullopt;
    const std::optional<std::vector<ExtraCode>> extra =
        aligningCodes(h, ((read - plain.filled()) % 8 + 8) % 8);
    if (!extra)
        return std::nullopt;
    out.clear();
    BitWriter w(out);
    putMadeRow(w, h, diffs, *extra);
    if (w.filled() != read)
        return std::nullopt;
    w.put(data[byte], 8 - read);
    return out;
}

std::optional<int> openAtPoint(Session &s, std::span<const std::uint8_t> data, const JpegScanHeader &h,
                               const JpegEntropyPoint &at, std::vector<std::uint8_t> &made, const FileBytes *file)
{
    if (at.row < 1)
        return std::nullopt;
    const int shift = (at.row - 1) * 8 * h.maxV; // the made row is the point's row less one
    const int frameRows = h.height - shift;
    std::optional<std::vector<std::uint8_t>> row = madeRow(h, data, at);
    if (!row || frameRows < 1)
        return std::nullopt;
    made = std::move(*row);
    s.source.own[0] = std::uint8_t(frameRows >> 8);
    s.source.own[1] = std::uint8_t(frameRows & 0xFF);
    const std::uint8_t *bytes = data.data();
    const std::size_t from = nextDataByte(data, std::size_t(at.bit / 8));
    const WindowSource::Piece pieces[] = {
        {bytes, bytes + h.heightAt, false},
        {s.source.own, s.source.own + 2, false},
        {bytes + h.heightAt + 2, bytes + h.scanStart, false},
        {made.data(), made.data() + made.size(), false},
        {bytes + std::min(from, data.size()), bytes + data.size(), true},
    };
    s.source.reset(pieces, int(std::size(pieces)), file);
    openSession(s);
    if (s.cinfo.image_height != JDIMENSION(frameRows))
        return std::nullopt;
    return shift;
}

bool decodeFromPoint(std::span<const std::uint8_t> data, const JpegScanHeader &h, const JpegEntropyPoint &at,
                     const JpegOptions &options, const DecodeTarget &target, int first, int end)
{
    const int iMcuRows = 8 * h.maxV;
    if (at.row < 1 || first < at.row * iMcuRows || end <= first || end > h.height)
        return false;
    Session s;
    std::vector<std::uint8_t> made;
    const std::optional<int> shift = openAtPoint(s, data, h, at, made, nullptr);
    if (!shift)
        return false;
    const OutputMode mode = configureOutput(s.cinfo, options);
    if (!calcOutputDimensions(s))
        throw s.failure();
    std::vector<JSAMPLE> row(std::size_t(s.cinfo.output_width) * std::size_t(s.cinfo.output_components));
    DecodeTarget own = target;
    own.mode = mode;
    own.rowShift = *shift;
    own.row = row.data();
    if (!decodeRowRange(s, own, first, end, h.height))
        throw s.failure();
    return true;
}

} // namespace jpegdecode
