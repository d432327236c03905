#pragma once

// Arrays of a metafile record read where they lie in its bytes, as they are
// used: a record may hold a million points, and a copy of them (let alone one
// in doubles) would cost several times the record.

#include <QPointF>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// `size()` little-endian integers of 2 or 4 bytes each, signed or not, one
// every `stride` bytes (their width unless said).
class RecordIntegers {
public:
    RecordIntegers() = default;
    // `bytes` holds at least `count` x `stride` bytes.
    RecordIntegers(std::span<const std::uint8_t> bytes, std::size_t count, int width, bool isSigned, int stride = 0)
        : data_(bytes.data()), count_(count), width_(width), stride_(stride ? stride : width), signed_(isSigned)
    {
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The bytes of integers [from, from + count).
    std::span<const std::uint8_t> bytes(std::size_t from, std::size_t count) const
    {
        return data_ ? std::span(data_ + from * std::size_t(stride_), count * std::size_t(stride_))
                     : std::span<const std::uint8_t>();
    }

    std::int64_t operator[](std::size_t i) const
    {
        static_assert(std::endian::native == std::endian::little, "file fields are little-endian");
        const std::uint8_t *at = data_ + i * std::size_t(stride_);
        if (width_ == 2) {
            std::uint16_t v;
            std::memcpy(&v, at, 2);
            return signed_ ? std::int64_t(std::int16_t(v)) : std::int64_t(v);
        }
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        return signed_ ? std::int64_t(std::int32_t(v)) : std::int64_t(v);
    }

private:
    const std::uint8_t *data_ = nullptr;
    std::size_t count_ = 0;
    int width_ = 4;
    int stride_ = 4;
    bool signed_ = false;
};

// Points as x, y pairs of signed 16- or 32-bit coordinates in a record, or
// points a player made itself.
class MetafilePoints {
public:
    MetafilePoints() = default;
    // `count` pairs of `coordinateBytes` (2 or 4) each; `bytes` holds them all.
    MetafilePoints(std::span<const std::uint8_t> bytes, std::size_t count, int coordinateBytes)
        : coordinates_(bytes, 2 * count, coordinateBytes, true), count_(count)
    {
    }
    MetafilePoints(std::span<const QPointF> points) : points_(points.data()), count_(points.size()) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    QPointF operator[](std::size_t i) const
    {
        i += first_;
        if (points_)
            return points_[i];
        return QPointF(double(coordinates_[2 * i]), double(coordinates_[2 * i + 1]));
    }
    QPointF last() const { return (*this)[count_ - 1]; }
    // The record's bytes of points [from, from + count); none for points of
    // the player's own.
    std::span<const std::uint8_t> bytes(std::size_t from, std::size_t count) const
    {
        return points_ ? std::span<const std::uint8_t>() : coordinates_.bytes(2 * (first_ + from), 2 * count);
    }

    // `count` points from `from` (both within the points).
    MetafilePoints mid(std::size_t from, std::size_t count) const
    {
        MetafilePoints part = *this;
        part.first_ = first_ + from;
        part.count_ = count;
        return part;
    }

private:
    RecordIntegers coordinates_;
    const QPointF *points_ = nullptr;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
