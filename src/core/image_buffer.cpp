#include "core/image_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
constexpr std::size_t kPageBytes = 4096;
// A region at least this share of its rows' width is backed with huge pages
// over those rows: nearly every page is touched anyway, and faulting them
// 4 KiB at a time costs more than the decode (see newImageBuffer). A
// narrower one gets small pages, so that only its columns are backed.
constexpr double kHugeRegionShare = 0.5;
// Pixels start this far into the block, where glibc's malloc starts its
// large blocks (and so Qt's own images): a copy between two images whose rows
// sit at different offsets within a 4 KiB page ran four times slower. The
// block's size is stored in front of them.
constexpr std::size_t kPixelsOffset = 16;
static_assert(sizeof(std::size_t) <= kPixelsOffset);

// Freed blocks kept for reuse, by block size.
struct KeptBlocks {
    std::mutex lock;
    std::size_t limit = 0;
    std::size_t bytes = 0;
    std::multimap<std::size_t, void *> blocks;

    // Frees blocks until at most `most` bytes are kept; `lock` held.
    void trimTo(std::size_t most)
    {
        while (bytes > most && !blocks.empty()) {
            const auto largest = std::prev(blocks.end());
            bytes -= largest->first;
            std::free(largest->second);
            blocks.erase(largest);
        }
    }
};

KeptBlocks &keptBlocks()
{
    static KeptBlocks *const kept = new KeptBlocks; // never destroyed: images may outlive static objects
    return *kept;
}

std::size_t &blockSizeField(void *block)
{
    return *static_cast<std::size_t *>(block);
}

void freeBlock(void *block)
{
    KeptBlocks &kept = keptBlocks();
    const std::size_t size = blockSizeField(block);
    {
        const std::lock_guard guard(kept.lock);
        if (kept.bytes + size <= kept.limit) {
            kept.blocks.emplace(size, block);
            kept.bytes += size;
            return;
        }
    }
    std::free(block);
}

// A kept block of exactly `size` bytes, or a new one (null when refused).
void *takeBlock(std::size_t size)
{
    KeptBlocks &kept = keptBlocks();
    {
        const std::lock_guard guard(kept.lock);
        if (const auto found = kept.blocks.find(size); found != kept.blocks.end()) {
            void *block = found->second;
            kept.blocks.erase(found);
            kept.bytes -= size;
            return block;
        }
    }
    void *block = std::aligned_alloc(kHugePageBytes, size);
    if (!block)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    madvise(block, size, MADV_HUGEPAGE); // advice only: refused, nothing changes
#endif
    blockSizeField(block) = size;
    return block;
}

} // namespace

QImage newImageBuffer(int width, int height, QImage::Format format)
{
    const std::size_t rowBytes = std::size_t(width) * 4;
    const std::size_t bytes = rowBytes * std::size_t(height);
#if defined(__linux__)
    if (bytes >= kHugePageBytes) {
        const std::size_t blockBytes = (kPixelsOffset + bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        void *block = takeBlock(blockBytes);
        if (!block)
            return {};
        QImage image(static_cast<uchar *>(block) + kPixelsOffset, width, height, qsizetype(rowBytes), format,
                     freeBlock, block);
        if (image.isNull())
            freeBlock(block); // QImage refused the size (rows beyond its limits) and did not take the block
        return image;
    }
#endif
    return QImage(width, height, format);
}

#if defined(__linux__)
namespace {

struct RegionBlock {
    void *base;
    std::size_t bytes;
};

void unmapRegionBlock(void *info)
{
    auto *block = static_cast<RegionBlock *>(info);
    munmap(block->base, block->bytes);
    delete block;
}

} // namespace
#endif

QImage newRegionImageBuffer(int width, int height, QImage::Format format, const PixelRect &region)
{
#if defined(__linux__)
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t rowBytes = std::size_t(width) * 4;
    const std::size_t bytes = (rowBytes * std::size_t(height) + kPageBytes - 1) / kPageBytes * kPageBytes;
    void *base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return {};
    const PixelRect used = region.clippedTo(wholePicture(width, height));
    if (!used.isEmpty()) {
        const bool wide = double(used.width()) >= kHugeRegionShare * width;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
        // Advice only: refused, nothing changes.
        if (wide)
            madvise(static_cast<uchar *>(base) + (std::size_t(used.top) * rowBytes) / kPageBytes * kPageBytes,
                    std::size_t(used.height()) * rowBytes, MADV_HUGEPAGE);
        else
            madvise(base, bytes, MADV_NOHUGEPAGE);
#endif
    }
    auto *block = new RegionBlock{base, bytes};
    QImage image(static_cast<uchar *>(base), width, height, qsizetype(rowBytes), format, unmapRegionBlock, block);
    if (image.isNull())
        unmapRegionBlock(block);
    return image;
#else
    (void)region;
    return newImageBuffer(width, height, format);
#endif
}

std::int64_t regionImageBytes(int width, const PixelRect &region)
{
    if (region.isEmpty())
        return 0;
    const std::int64_t rowBytes = std::int64_t(width) * 4;
    const std::int64_t rowsSpan = std::int64_t(region.height()) * rowBytes;
    if (double(region.width()) >= kHugeRegionShare * width) // whole rows, in huge pages
        return rowsSpan + 2 * std::int64_t(kHugePageBytes);
    // Each row's stretch touches its pages, at most one more than it fills.
    const std::int64_t perRow = (std::int64_t(region.width()) * 4 + 2 * std::int64_t(kPageBytes) - 1) /
                                std::int64_t(kPageBytes) * std::int64_t(kPageBytes);
    return std::min(std::int64_t(region.height()) * perRow, rowsSpan + 2 * std::int64_t(kPageBytes));
}

std::int64_t regionsImageBytes(int width, std::span<const PixelRect> written, const PixelRect &bounds)
{
    // Over wide bounds a huge page backs every row it spans, whichever
    // columns are written.
    const bool huge = !bounds.isEmpty() && double(bounds.width()) >= kHugeRegionShare * width;
    std::int64_t bytes = 0;
    for (const PixelRect &r : written)
        bytes += regionImageBytes(width, huge ? PixelRect{bounds.left, r.top, bounds.right, r.bottom} : r);
    return std::min(bytes, regionImageBytes(width, bounds));
}

void keepFreedImageBuffers(std::size_t bytes)
{
    KeptBlocks &kept = keptBlocks();
    const std::lock_guard guard(kept.lock);
    kept.limit = bytes;
    kept.trimTo(bytes);
}

std::size_t keptImageBufferBytes()
{
    KeptBlocks &kept = keptBlocks();
    const std::lock_guard guard(kept.lock);
    return kept.bytes;
}

void trimKeptImageBuffers(std::size_t bytes)
{
    KeptBlocks &kept = keptBlocks();
    const std::lock_guard guard(kept.lock);
    kept.trimTo(bytes);
}
