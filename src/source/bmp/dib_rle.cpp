#include "source/bmp/dib_rle.h"

#include <algorithm>

namespace {

// Escape codes after a zero count byte.
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

class RleTarget {
public:
    RleTarget(QImage &image, const DibPalette &palette) : image_(image), palette_(palette) {}

    bool rowInside() const { return y_ < image_.height(); }
    void newLine()
    {
        x_ = 0;
        ++y_;
    }
    void move(int dx, int dy)
    {
        x_ = std::min(x_ + dx, image_.width());
        y_ += dy;
    }

    // Sets the next `count` pixels to the indices index(0) ... index(count - 1);
    // those beyond the row's end are dropped.
    template <typename IndexOf>
    void put(int count, IndexOf index)
    {
        const int n = std::min(count, image_.width() - x_);
        if (n > 0 && rowInside()) {
            QRgb *row = reinterpret_cast<QRgb *>(image_.scanLine(image_.height() - 1 - y_)) + x_;
            for (int k = 0; k < n; ++k)
                row[k] = palette_[index(k)];
        }
        x_ = std::min(x_ + count, image_.width());
    }

private:
    QImage &image_;
    const DibPalette &palette_;
    int x_ = 0; // never beyond the width, so it cannot grow without bound
    int y_ = 0; // rows from the bottom
};

} // namespace

void decodeDibRle(std::span<const std::uint8_t> data, const DibHeader &header, const DibPalette &palette,
                  QImage &image)
{
    const bool rle4 = header.compression == DibCompression::Rle4;
    RleTarget target(image, palette);
    std::size_t i = 0;
    const std::size_t size = data.size();
    while (size - i >= 2 && target.rowInside()) {
        const std::uint8_t count = data[i];
        const std::uint8_t value = data[i + 1];
        i += 2;
        if (count > 0) {
            if (rle4)
                target.put(count, [value](int k) { return k % 2 == 0 ? value >> 4 : value & 0x0f; });
            else
                target.put(count, [value](int) { return value; });
            continue;
        }
        if (value == kEndOfLine) {
            target.newLine();
        } else if (value == kEndOfBitmap) {
            return;
        } else if (value == kDelta) {
            if (size - i < 2)
                return;
            target.move(data[i], data[i + 1]);
            i += 2;
        } else {
            // Absolute block: `value` pixels, padded to a 16-bit boundary.
            const std::size_t blockBytes = rle4 ? (std::size_t(value) + 1) / 2 : value;
            const std::size_t available = std::min(blockBytes, size - i);
            const int pixels = int(rle4 ? std::min<std::size_t>(value, available * 2) : available);
            const std::uint8_t *block = data.data() + i;
            if (rle4)
                target.put(pixels, [block](int k) { return k % 2 == 0 ? block[k / 2] >> 4 : block[k / 2] & 0x0f; });
            else
                target.put(pixels, [block](int k) { return block[k]; });
            if (available < blockBytes)
                return;
            i += std::min(blockBytes + (blockBytes & 1), size - i);
        }
    }
}
