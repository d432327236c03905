#include "app/core/image_buffer.h"

#include <cstddef>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
// Pixels start this far into the block, where glibc's malloc starts its
// large blocks (and so Qt's own images): a copy between two images whose rows
// sit at different offsets within a 4 KiB page ran four times slower.
constexpr std::size_t kPixelsOffset = 16;

void freeBlock(void *block)
{
    std::free(block);
}

} // namespace

QImage newImageBuffer(int width, int height, QImage::Format format)
{
    const std::size_t rowBytes = std::size_t(width) * 4;
    const std::size_t bytes = rowBytes * std::size_t(height);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kHugePageBytes) {
        const std::size_t blockBytes = (kPixelsOffset + bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        void *block = std::aligned_alloc(kHugePageBytes, blockBytes);
        if (!block)
            return {};
        madvise(block, blockBytes, MADV_HUGEPAGE); // advice only: refused, nothing changes
        QImage image(static_cast<uchar *>(block) + kPixelsOffset, width, height, qsizetype(rowBytes), format,
                     freeBlock, block);
        if (image.isNull())
            std::free(block); // QImage refused the size (rows beyond its limits) and did not take the block
        return image;
    }
#endif
    return QImage(width, height, format);
}
