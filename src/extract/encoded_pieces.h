#pragma once

#include "extract/bmp24_encoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

// A bitmap's file in pieces of kPieceBytes for a save to write. A thread of
// its own encodes one piece ahead while the caller writes the last one, so
// that a save takes about as long as its writes alone; when that thread is
// late (a busy machine) or none could be started, the caller encodes the
// piece it needs itself. The encoder must outlive this and is not used
// elsewhere meanwhile.
class EncodedPieces {
public:
    static constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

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
    bool bufferFreeFor(long piece) const { return piece < nextToHand_ + 2 - long(holding_); }

    Bmp24Encoder &encoder_;
    std::uint8_t *buffers_[2]; // piece k goes into buffers_[k % 2]
    std::size_t sizes_[2] = {0, 0};
    std::mutex mutex_;
    std::condition_variable changed_;
    long nextToEncode_ = 0; // the next piece to claim
    long encoded_ = 0;      // pieces before this one are ready
    long nextToHand_ = 0;   // the piece next() hands out next
    bool encoding_ = false; // a piece is being encoded (the encoder goes in order)
    bool holding_ = false;  // the caller still has piece nextToHand_ - 1
    bool finished_ = false; // the empty piece at the end is encoded
    bool stop_ = false;
    std::thread thread_; // not joinable: no thread could be started
};
