#pragma once

// The bit reader and the block walker of the entropy scanner
// (jpeg_entropy_scan.h): inline, since they are its inner loop.

#include "source/jpeg/jpeg_scan_header.h"

#include <cstring>

namespace entropyscan {

// Reads the entropy-coded data from a byte of the file on, most significant
// bit first, past the zero byte stuffed after each 0xFF data byte. At a
// marker it stops reading and serves zero bits, as the library does, but
// counts them: exhausted() tells when a walk has used any.
class BitReader {
public:
    BitReader(std::span<const std::uint8_t> data, std::size_t from) : data_(data.data()), size_(data.size()), at_(from)
    {
        fill();
    }

    // Keeps at least 57 bits in the buffer.
    void fill()
    {
        if (nbits_ > 56)
            return;
        if (!marker_ && at_ + 8 <= size_) {
            std::uint64_t v;
            std::memcpy(&v, data_ + at_, 8);
            v = __builtin_bswap64(v);
            const std::uint64_t inverted = ~v;
            const bool anyFf = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
            if (!anyFf) {
                const int bytes = (64 - nbits_) >> 3;
                std::uint64_t chunk = v >> nbits_;
                const int used = nbits_ + 8 * bytes;
                if (used < 64)
                    chunk &= ~((std::uint64_t(1) << (64 - used)) - 1);
                buffer_ |= chunk;
                nbits_ = used;
                for (int i = 0; i < bytes; ++i)
                    offsets_[(loaded_ + std::uint64_t(i)) & 7] = at_ + std::size_t(i);
                loaded_ += std::uint64_t(bytes);
                at_ += std::size_t(bytes);
                return;
            }
        }
        while (nbits_ <= 56)
            loadByte();
    }

    std::uint32_t peek(int n) const { return std::uint32_t(buffer_ >> (64 - n)); }
    void skip(int n)
    {
        buffer_ <<= n;
        nbits_ -= n;
    }
    // `n` bits (1 to 16) as the signed value of that magnitude category.
    int signedBits(int n)
    {
        const int v = int(peek(n));
        skip(n);
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
    int bits() const { return nbits_; }

    // Whether bits past the data (after a marker or the end) have been used.
    bool exhausted() const { return nbits_ < fakeBits_; }

    // The next bit's place in the file: its byte's offset times 8 plus the
    // bits of that byte already read.
    std::uint64_t position() const
    {
        const std::uint64_t next = loaded_ * 8 - std::uint64_t(nbits_);
        const std::uint64_t byte = next >> 3;
        const std::size_t offset = byte == loaded_ ? at_ : offsets_[byte & 7];
        return std::uint64_t(offset) * 8 + (next & 7);
    }

    // At the end of a restart interval: past the padding bits to the marker,
    // which must be RSTn, and on after it. False for anything else there.
    bool restart(int n)
    {
        fill();
        if (!marker_ || nbits_ - fakeBits_ > 7)
            return false;
        std::size_t code = at_ + 1;
        while (code < size_ && data_[code] == 0xFF)
            ++code;
        if (code >= size_ || data_[code] != 0xD0 + n)
            return false;
        at_ = code + 1;
        buffer_ = 0;
        nbits_ = 0;
        fakeBits_ = 0;
        marker_ = false;
        loaded_ = 0;
        fill();
        return true;
    }

private:
    void loadByte()
    {
        std::uint8_t byte = 0;
        std::size_t offset = at_;
        if (!marker_ && at_ < size_) {
            byte = data_[at_];
            if (byte != 0xFF) {
                ++at_;
            } else if (at_ + 1 < size_ && data_[at_ + 1] == 0) {
                at_ += 2;
            } else {
                marker_ = true; // at_ stays on it
                byte = 0;
            }
        }
        if (marker_ || offset >= size_) {
            marker_ = true;
            fakeBits_ += 8;
        }
        buffer_ |= std::uint64_t(byte) << (56 - nbits_);
        nbits_ += 8;
        offsets_[loaded_ & 7] = offset;
        ++loaded_;
    }

    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_; // the next byte to load, or the marker
    std::uint64_t buffer_ = 0;
    int nbits_ = 0;
    int fakeBits_ = 0;
    bool marker_ = false;
    std::uint64_t loaded_ = 0;     // bytes loaded since the start or the last restart
    std::size_t offsets_[8] = {}; // the file offsets of the last 8 loaded
};

// The symbol of the next code of `t`, or -1 for none of up to 16 bits.
// Needs 16 bits in the reader.
inline int decodeSymbol(BitReader &r, const HuffmanLookup &t)
{
    const std::uint16_t entry = t.fast[r.peek(HuffmanLookup::kFastBits)];
    if (entry) {
        r.skip(entry >> 8);
        return entry & 0xFF;
    }
    for (int length = HuffmanLookup::kFastBits + 1; length <= 16; ++length) {
        const std::int32_t code = std::int32_t(r.peek(length));
        if (code <= t.maxCode[std::size_t(length)]) {
            r.skip(length);
            return t.values[std::size_t((code + t.valueOffset[std::size_t(length)]) & 0xFF)];
        }
    }
    return -1;
}

// Walks one MCU: for each block the DC difference (added to its
// component's predictor in `dc`) and the AC codes, their magnitude bits
// skipped, to the end of block or the 63rd coefficient, as the library
// reads them. False on a code that is in no table or on bits past the data.
template <typename Predictor>
inline bool walkMcu(BitReader &r, const JpegScanHeader &h, Predictor *dc)
{
    for (int b = 0; b < h.blocksInMcu; ++b) {
        const JpegScanComponent &c = h.component[h.blockComponent[std::size_t(b)]];
        r.fill();
        const int category = decodeSymbol(r, h.dc[std::size_t(c.dc)]);
        if (category < 0)
            return false;
        if (category)
            dc[h.blockComponent[std::size_t(b)]] += Predictor(r.signedBits(category));
        const HuffmanLookup &ac = h.ac[std::size_t(c.ac)];
        for (int k = 1; k < 64;) {
            if (r.bits() < 32)
                r.fill();
            const int symbol = decodeSymbol(r, ac);
            if (symbol < 0)
                return false;
            const int run = symbol >> 4, size = symbol & 15;
            if (size) {
                r.skip(size);
                k += run + 1;
            } else if (run == 15) {
                k += 16;
            } else {
                break;
            }
        }
        if (r.exhausted())
            return false;
    }
    return true;
}

} // namespace entropyscan
