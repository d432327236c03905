#pragma once

#include "extract/bmp24_encoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

// A bitmap's file in pieces of kPieceBytes for a save to write. A thread of
// its own encodes up to kBuffers pieces ahead while the caller writes, so
// that a save takes about as long as its writes alone; when that thread is
// late (a busy machine), or none was started (a file of one piece) or could
// be, the caller encodes the piece it needs itself. The encoder must outlive
// this and is not used elsewhere meanwhile.
class EncodedPieces {
public:
    static constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    // Pieces encoded ahead at most. With two, every piece the writer hands
    // back had to wake the encoding thread in time for the next one; a
    // sleeping thread on an idle CPU of a virtual machine wakes too late for
    // that often enough to cost a third of a save (measured by bench_save).
    static constexpr int kBuffers = 4;

    explicit EncodedPieces(Bmp24Encoder &encoder);
    ~EncodedPieces();
    EncodedPieces(const EncodedPieces &) = delete;
    EncodedPieces &operator=(const EncodedPieces &) = delete;

    // The next piece; empty at the end of the file. It stays valid until the
    // next call.
    std::span<const std::uint8_t> next();

private:
    void encodeAhead();
    // Encodes piece nextToEncode_, which the caller has claimed; the lock is
    // held on entry and exit but not while encoding.
    void encodeClaimed(std::unique_lock<std::mutex> &lock);
    bool bufferFreeFor(long piece) const { return piece < nextToHand_ + kBuffers - long(holding_); }

    Bmp24Encoder &encoder_;
    std::uint8_t *buffers_[kBuffers]; // piece k goes into buffers_[k % kBuffers]
    std::size_t sizes_[kBuffers] = {};
    std::mutex mutex_;
    std::condition_variable changed_;
    long nextToEncode_ = 0; // the next piece to claim
    long encoded_ = 0;      // pieces before this one are ready
    long nextToHand_ = 0;   // the piece next() hands out next
    bool encoding_ = false; // a piece is being encoded (the encoder goes in order)
    bool holding_ = false;  // the caller still has piece nextToHand_ - 1
    bool finished_ = false; // the empty piece at the end is encoded
    bool stop_ = false;
    std::thread thread_; // not joinable: none started or none could be
};
