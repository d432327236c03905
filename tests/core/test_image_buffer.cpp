#include "core/image_buffer.h"

#include <gtest/gtest.h>

namespace {

// 1024 x 1024 pixels: 4 MiB, a block of large-image memory.
constexpr int kSide = 1024;

TEST(ImageBuffer, FreedBlocksAreKeptOnlyWhileAskedAndWithinTheirLimit)
{
    const auto blockOf = [](int width, int height) {
        const QImage image = newImageBuffer(width, height, QImage::Format_RGB32);
        EXPECT_FALSE(image.isNull());
        return image.constBits();
    };

    ASSERT_EQ(keptImageBufferBytes(), 0u);
    blockOf(kSide, kSide);
    EXPECT_EQ(keptImageBufferBytes(), 0u) << "nothing is kept by default";

    keepFreedImageBuffers(std::size_t(64) << 20);
    const uchar *first = blockOf(kSide, kSide);
    const std::size_t block = keptImageBufferBytes();
    EXPECT_GE(block, std::size_t(kSide) * kSide * 4);
    EXPECT_EQ(blockOf(kSide, kSide), first) << "the same size takes the kept block";
    EXPECT_EQ(keptImageBufferBytes(), block);
    {
        // Two at once: the second needs a block of its own; both are kept after.
        const QImage a = newImageBuffer(kSide, kSide, QImage::Format_RGB32);
        const QImage b = newImageBuffer(kSide, kSide, QImage::Format_ARGB32);
        EXPECT_EQ(a.constBits(), first);
        EXPECT_NE(b.constBits(), first);
        EXPECT_EQ(keptImageBufferBytes(), 0u);
    }
    EXPECT_EQ(keptImageBufferBytes(), 2 * block);

    // Another size gets a new block; small images never use the kept ones.
    blockOf(2 * kSide, kSide);
    const std::size_t withLarger = keptImageBufferBytes();
    EXPECT_GE(withLarger, 2 * block + std::size_t(2 * kSide) * kSide * 4);
    blockOf(16, 16);
    EXPECT_EQ(keptImageBufferBytes(), withLarger);

    trimKeptImageBuffers(block);
    EXPECT_LE(keptImageBufferBytes(), block);
    keepFreedImageBuffers(block); // the limit holds for what is freed later too
    {
        const QImage a = newImageBuffer(kSide, kSide, QImage::Format_RGB32);
        const QImage b = newImageBuffer(kSide, kSide, QImage::Format_RGB32);
        const QImage c = newImageBuffer(kSide, kSide, QImage::Format_RGB32);
    }
    EXPECT_EQ(keptImageBufferBytes(), block);

    keepFreedImageBuffers(0);
    EXPECT_EQ(keptImageBufferBytes(), 0u);
    blockOf(kSide, kSide);
    EXPECT_EQ(keptImageBufferBytes(), 0u);
}

} // namespace
