#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

// A bounded little-endian reader over a byte range. Reading past the end
// yields zeros and marks the cursor bad, so a parser reads a header's fixed
// fields and then asks ok() once before trusting any of them.
class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    std::span<const std::uint8_t> data() const { return data_; }

    void skip(std::size_t count) { advance(count); }

    std::uint8_t u8() { return read<std::uint8_t>(); }
    std::uint16_t u16() { return read<std::uint16_t>(); }
    std::int16_t i16() { return read<std::int16_t>(); }
    std::uint32_t u32() { return read<std::uint32_t>(); }
    std::int32_t i32() { return read<std::int32_t>(); }

    // A struct of a record's fields in file order (trivially copyable, its
    // size checked by the caller), read whole; false (and bad) when the data
    // ends first, leaving `out` as it was.
    template <typename T>
    bool read(T &out)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        static_assert(std::endian::native == std::endian::little, "file fields are little-endian");
        const auto span = bytes(sizeof(T));
        if (!span)
            return false;
        std::memcpy(&out, span->data(), sizeof(T));
        return true;
    }

    // `count` bytes from the current position, or nothing (and bad) when the
    // data ends first.
    std::optional<std::span<const std::uint8_t>> bytes(std::size_t count)
    {
        if (count > remaining()) {
            advance(count);
            return std::nullopt;
        }
        auto out = data_.subspan(pos_, count);
        pos_ += count;
        return out;
    }

private:
    void advance(std::size_t count)
    {
        if (count > remaining()) {
            pos_ = data_.size();
            ok_ = false;
        } else {
            pos_ += count;
        }
    }

    template <typename T>
    T read()
    {
        static_assert(std::endian::native == std::endian::little, "file fields are little-endian");
        T value{};
        if (sizeof(T) > remaining()) {
            advance(sizeof(T));
            return value;
        }
        std::memcpy(&value, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The `size` bytes at `offset` of `data`, or nothing when they do not all lie
// inside it. The check subtracts first, so huge offsets cannot wrap.
inline std::optional<std::span<const std::uint8_t>> byteSlice(std::span<const std::uint8_t> data,
                                                              std::uint64_t offset, std::uint64_t size)
{
    if (offset > data.size() || size > data.size() - offset)
        return std::nullopt;
    return data.subspan(std::size_t(offset), std::size_t(size));
}

// Little-endian 32-bit value at the start of `bytes` (which holds at least 4).
inline std::uint32_t loadLe32(const std::uint8_t *bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}
