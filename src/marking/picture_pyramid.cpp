/*
 * Shrinks a picture by repeated halving and keeps the results. setBase() stores only a pointer, so
 * the image must stay alive while it is the base. level() then builds downwards, each level read
 * from the one before, and update() redoes in the same order just the pixels a change reaches.
 * Both write through halveInto(), which works on 4-byte pixels, hence the converted copy for other
 * formats.
 */
#include "marking/picture_pyramid.h"

#include <algorithm>
#include <cstdint>

namespace {

bool isHalvable(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

QSize halfSize(QSize size)
{
    // Rounds up, so a side of 5 gives 3 and a side of 1 stays 1: a level never shrinks to nothing.
    return {(size.width() + 1) / 2, (size.height() + 1) / 2};
}

} // namespace

void halveInto(const QImage &source, QImage &target, const QRect &targetRect)
{
    const QRect rect = targetRect & target.rect();
    const int sw = source.width(), sh = source.height();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        // At an odd bottom edge the last row stands in for the missing one: with 5 rows, y = 2
        // reads row 4 twice. Columns do the same.
        const int y0 = 2 * y, y1 = std::min(2 * y + 1, sh - 1);
        const auto *row0 = reinterpret_cast<const std::uint32_t *>(source.constScanLine(y0));
        const auto *row1 = reinterpret_cast<const std::uint32_t *>(source.constScanLine(y1));
        auto *out = reinterpret_cast<std::uint32_t *>(target.scanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, sw - 1);
            const std::uint32_t a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
            // Each byte's mean of four, rounded: the even and odd bytes apart
            // so that the sums have room.
            const std::uint64_t lo = (std::uint64_t(a & 0x00ff00ff) + (b & 0x00ff00ff) + (c & 0x00ff00ff) +
                                      (d & 0x00ff00ff) + 0x00020002) >> 2;
            // Four bytes plus the rounding 2 make at most 1022, which fits a 16-bit lane; the mask
            // then drops bits shifted in from the lane above. Bytes 1, 2, 2, 2 give (7 + 2) >> 2 =
            // 2.
            const std::uint64_t hi = (std::uint64_t((a >> 8) & 0x00ff00ff) + ((b >> 8) & 0x00ff00ff) +
                                      ((c >> 8) & 0x00ff00ff) + ((d >> 8) & 0x00ff00ff) + 0x00020002) >> 2;
            out[x] = std::uint32_t((lo & 0x00ff00ff) | ((hi & 0x00ff00ff) << 8));
        }
    }
}

void PicturePyramid::setBase(const QImage *base)
{
    base_ = base;
    converted_ = QImage();
    levels_.clear();
    if (base_ && !base_->isNull() && !isHalvable(base_->format()))
        converted_ = base_->convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const QImage &PicturePyramid::levelAbove(int level) const
{
    if (level > 1)
        return levels_[std::size_t(level - 2)];
    return converted_.isNull() ? *base_ : converted_;
}

// Adding a level may move the vector's storage, so a reference returned earlier must not be used
// after asking for a deeper level.
const QImage &PicturePyramid::level(int level)
{
    static const QImage none;
    if (!base_ || base_->isNull() || level < 1)
        return none;
    while (int(levels_.size()) < level) {
        const QImage &above = levelAbove(int(levels_.size()) + 1);
        QImage next(halfSize(above.size()), above.format());
        if (next.isNull())
            return none;
        halveInto(above, next, next.rect());
        levels_.push_back(std::move(next));
    }
    return levels_[std::size_t(level - 1)];
}

void PicturePyramid::update(const QRect &baseRect)
{
    if (!base_ || base_->isNull() || levels_.empty())
        return;
    QRect rect = baseRect & base_->rect();
    if (rect.isEmpty())
        return;
    // Must come before the levels, since level 1 is halved from this copy.
    if (!converted_.isNull()) {
        // Only the changed part is converted again.
        const QImage part = base_->copy(rect).convertToFormat(converted_.format());
        for (int y = 0; y < part.height(); ++y)
            std::copy_n(part.constScanLine(y), std::size_t(part.width()) * 4,
                        converted_.scanLine(rect.top() + y) + std::size_t(rect.left()) * 4);
    }
    for (int k = 1; k <= int(levels_.size()); ++k) {
        // Halving both inclusive edges keeps every target pixel whose block was touched: columns
        // 3..6 become 1..3.
        rect = QRect(QPoint(rect.left() / 2, rect.top() / 2), QPoint(rect.right() / 2, rect.bottom() / 2));
        halveInto(levelAbove(k), levels_[std::size_t(k - 1)], rect);
    }
}

qsizetype PicturePyramid::bytes() const
{
    qsizetype sum = converted_.sizeInBytes();
    for (const QImage &level : levels_)
        sum += level.sizeInBytes();
    return sum;
}
