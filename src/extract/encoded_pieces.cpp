#include "extract/encoded_pieces.h"

#include <memory>
#include <system_error>

namespace {

// The calling thread's buffers, made at its first save and kept: fresh
// memory costs a page fault for every 4 KiB, more than encoding the piece.
// Not cleared: only the pages a save writes are ever touched.
std::uint8_t *threadBuffers()
{
    thread_local const std::unique_ptr<std::uint8_t[]> buffers =
        std::make_unique_for_overwrite<std::uint8_t[]>(EncodedPieces::kBuffers * EncodedPieces::kPieceBytes);
    return buffers.get();
}

} // namespace

EncodedPieces::EncodedPieces(Bmp24Encoder &encoder)
    : encoder_(encoder)
{
    for (int k = 0; k < kBuffers; ++k)
        buffers_[k] = threadBuffers() + std::size_t(k) * kPieceBytes;
    // A file of one piece has no write to encode beside: next() encodes it.
    if (encoder.layout().fileBytes <= kPieceBytes)
        return;
    try {
        thread_ = std::thread([this] { encodeAhead(); });
    } catch (const std::system_error &) {
        // Out of threads (a process limit): next() encodes every piece.
    }
}

EncodedPieces::~EncodedPieces()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void EncodedPieces::encodeClaimed(std::unique_lock<std::mutex> &lock)
{
    const long piece = nextToEncode_++;
    encoding_ = true;
    lock.unlock();
    std::uint8_t *buffer = buffers_[piece % kBuffers];
    const std::size_t n = encoder_.atEnd() ? 0 : encoder_.read({buffer, kPieceBytes});
    lock.lock();
    sizes_[piece % kBuffers] = n;
    encoding_ = false;
    encoded_ = piece + 1;
    finished_ = n == 0;
    changed_.notify_all();
}

void EncodedPieces::encodeAhead()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || finished_ || (!encoding_ && bufferFreeFor(nextToEncode_)); });
        if (stop_ || finished_)
            return;
        encodeClaimed(lock);
    }
}

std::span<const std::uint8_t> EncodedPieces::next()
{
    std::unique_lock lock(mutex_);
    holding_ = false;
    changed_.notify_all();
    const long piece = nextToHand_;
    while (piece >= encoded_) {
        if (finished_)
            return {};
        if (!encoding_ && nextToEncode_ == piece)
            encodeClaimed(lock); // the thread has not got to it
        else
            changed_.wait(lock);
    }
    ++nextToHand_;
    holding_ = true;
    return {buffers_[piece % kBuffers], sizes_[piece % kBuffers]};
}
