#include "source/metafile/metafile_records.h"

#include "source/byte_cursor.h"
#include "source/file_bytes.h"

#include <algorithm>

namespace {

constexpr std::size_t kEmfRecordHeaderBytes = 8;  // type, size in bytes
constexpr std::size_t kWmfRecordHeaderBytes = 6;  // size in 16-bit words (32 bits), function (16 bits)
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint16_t kMetaEof = 0x0000;

// Played bytes are let go in steps of this many, and all at the end.
constexpr std::size_t kReleaseStepBytes = 64 * 1024;

} // namespace

MetafileRecords::MetafileRecords(std::span<const std::uint8_t> bytes, std::size_t start, MetafileFormat format,
                                 const FileBytes *file)
    : bytes_(bytes), pos_(std::min(start, bytes.size())), format_(format), file_(file)
{
}

MetafileRecords::~MetafileRecords()
{
    releaseBehind(0);
}

void MetafileRecords::releaseBehind(std::size_t minimum)
{
    if (!file_ || pos_ - released_ < std::max<std::size_t>(minimum, 1))
        return;
    file_->release(bytes_.subspan(released_, pos_ - released_));
    released_ = pos_;
}

std::optional<MetafileRecord> MetafileRecords::next()
{
    const bool emf = format_ == MetafileFormat::Emf;
    const std::size_t headerBytes = emf ? kEmfRecordHeaderBytes : kWmfRecordHeaderBytes;
    while (!ended_ && count_ < kMaxPlaybackRecords && bytes_.size() - pos_ >= headerBytes) {
        releaseBehind(kReleaseStepBytes);
        ByteCursor c(bytes_.subspan(pos_, headerBytes));
        std::uint32_t type;
        std::uint64_t size;
        if (emf) {
            type = c.u32();
            size = c.u32();
        } else {
            size = std::uint64_t(c.u32()) * 2;
            type = c.u16();
        }
        if (size < headerBytes || size > bytes_.size() - pos_ || type == (emf ? kEmrEof : kMetaEof))
            break;
        const MetafileRecord record{type, bytes_.subspan(pos_, std::size_t(size))};
        pos_ += std::size_t(size);
        if (emf && type == kEmrHeader)
            continue;
        ++count_;
        return record;
    }
    ended_ = true;
    return std::nullopt;
}
