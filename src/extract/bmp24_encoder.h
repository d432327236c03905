#pragma once

#include "core/bitmap.h"
#include "core/message_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The 14-byte file header and the 40-byte BITMAPINFOHEADER; no colour table
// at 24 bits per pixel.
inline constexpr std::uint32_t kBmpHeadersBytes = 14 + 40;

// The sizes of a 24-bit bitmap file: each row of B, G, R bytes is filled with
// zero bytes up to a multiple of 4, the rows are stored bottom-up.
struct Bmp24Layout {
    std::uint32_t rowBytes = 0;   // one stored row, padding included
    std::uint32_t imageBytes = 0; // all rows
    std::uint32_t fileBytes = 0;  // headers and rows
};

// Fails with kNoTextureToSave when width or height is not above 0, and when
// the picture is beyond kMaxBitmapPixels or the file beyond the header's
// 32-bit size field.
Bmp24Layout bmp24Layout(std::int64_t width, std::int64_t height);

// Produces a bitmap's file in pieces of any size, so that a save needs only
// a small buffer. The bitmap must outlive the encoder and stay unchanged.
class Bmp24Encoder {
public:
    explicit Bmp24Encoder(const Bitmap &bitmap); // fails as bmp24Layout

    const Bmp24Layout &layout() const { return layout_; }
    bool atEnd() const { return position_ == layout_.fileBytes; }

    // Fills `out` with the next bytes of the file and returns how many; fewer
    // than out.size() only at the end of the file.
    std::size_t read(std::span<std::uint8_t> out);

private:
    std::size_t readRow(std::span<std::uint8_t> out);

    const Bitmap &bitmap_;
    Bmp24Layout layout_;
    std::array<std::uint8_t, kBmpHeadersBytes> headers_{};
    std::uint32_t position_ = 0; // in the file
    int storedRow_ = 0;          // 0 is the bitmap's bottom row
    std::uint32_t rowPosition_ = 0;
};
