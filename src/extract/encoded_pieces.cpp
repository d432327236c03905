#include "extract/encoded_pieces.h"

#include <memory>

namespace {

// The calling thread's two buffers, made at its first save and kept: fresh
// memory costs a page fault for every 4 KiB, more than encoding the piece.
std::uint8_t *threadBuffers()
{
    thread_local const std::unique_ptr<std::uint8_t[]> buffers =
        std::make_unique<std::uint8_t[]>(2 * EncodedPieces::kPieceBytes);
    return buffers.get();
}

} // namespace

EncodedPieces::EncodedPieces(Bmp24Encoder &encoder)
    : encoder_(encoder)
    , buffers_{threadBuffers(), threadBuffers() + kPieceBytes}
    , thread_([this] { encode(); })
{
}

EncodedPieces::~EncodedPieces()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void EncodedPieces::encode()
{
    for (int buffer = 0;; buffer ^= 1) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || filled_ + int(holding_) < 2; });
        if (stop_)
            return;
        lock.unlock();
        const std::size_t n = encoder_.atEnd() ? 0 : encoder_.read({buffers_[buffer], kPieceBytes});
        lock.lock();
        sizes_[buffer] = n;
        ++filled_;
        changed_.notify_all();
        if (n == 0)
            return;
    }
}

std::span<const std::uint8_t> EncodedPieces::next()
{
    std::unique_lock lock(mutex_);
    holding_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return filled_ > 0; });
    const int buffer = nextFilled_;
    nextFilled_ ^= 1;
    --filled_;
    holding_ = true;
    return {buffers_[buffer], sizes_[buffer]};
}
