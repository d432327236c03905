#pragma once

#include <algorithm>
#include <cstdint>

// A rectangle of pixel positions: columns [left, right), rows [top, bottom).
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    std::int64_t area() const { return isEmpty() ? 0 : std::int64_t(width()) * height(); }
    bool contains(const PixelRect &r) const
    {
        return r.isEmpty() || (r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom);
    }

    // The part of this rectangle inside `r`; an empty rectangle at (0, 0) when none is.
    PixelRect clippedTo(const PixelRect &r) const
    {
        const PixelRect c{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                          std::min(bottom, r.bottom)};
        return c.isEmpty() ? PixelRect{} : c;
    }

    // The smallest rectangle holding both; an empty one counts as none.
    PixelRect unitedWith(const PixelRect &r) const
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
    }

    friend bool operator==(const PixelRect &, const PixelRect &) = default;
};

// The whole of a picture of `width` x `height`.
inline PixelRect wholePicture(int width, int height)
{
    return width > 0 && height > 0 ? PixelRect{0, 0, width, height} : PixelRect{};
}
