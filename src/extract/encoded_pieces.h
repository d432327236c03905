#pragma once

#include "extract/bmp24_encoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

// A bitmap's file in pieces of kPieceBytes, encoded on a thread of its own
// one piece ahead of the caller: a save then takes about as long as its
// writes alone. The encoder must outlive this and is not used elsewhere
// meanwhile.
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
    void encode();

    Bmp24Encoder &encoder_;
    std::uint8_t *buffers_[2];
    std::size_t sizes_[2] = {0, 0};
    std::mutex mutex_;
    std::condition_variable changed_;
    int filled_ = 0;       // buffers encoded and not yet handed out
    bool holding_ = false; // the caller still has one
    int nextFilled_ = 0;   // the buffer next() hands out next
    bool stop_ = false;
    std::thread thread_;
};
