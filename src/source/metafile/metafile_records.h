#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class FileBytes;

// Most records one playback runs; records beyond are not read. Together with
// the bounded record sizes this bounds the work a small file can cause.
inline constexpr std::size_t kMaxPlaybackRecords = std::size_t(1) << 20;

// One record: its type (the EMF type or the WMF function) and its bytes,
// header included.
struct MetafileRecord {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> bytes;
};

enum class MetafileFormat { Wmf, Emf };

// Frames the records of a metafile one at a time, straight from its bytes:
// up to the end-of-file record, a record that does not fit what is left, or
// kMaxPlaybackRecords records. EMF header records met on the way are passed
// over.
//
// A record handed out is done with once the next is asked for: when the bytes
// are a mapped file's, the whole pages behind are let go as the records move
// on, and the rest of those gone through when the framer ends, so a long
// file is never resident whole.
class MetafileRecords {
public:
    // `bytes` lie in `file` (or `file` is null); the records begin at `start`.
    MetafileRecords(std::span<const std::uint8_t> bytes, std::size_t start, MetafileFormat format,
                    const FileBytes *file);
    ~MetafileRecords();
    MetafileRecords(const MetafileRecords &) = delete;
    MetafileRecords &operator=(const MetafileRecords &) = delete;

    std::optional<MetafileRecord> next();

private:
    void releaseBehind(std::size_t minimum);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    MetafileFormat format_;
    const FileBytes *file_;
    std::size_t released_ = 0; // bytes before this have been let go
    std::size_t count_ = 0;
    bool ended_ = false;
};
