#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What a save writes: its whole size, known before the first byte goes out
// (a save in place reserves it), and its bytes, written at a descriptor's
// position. A content can be written more than once: a save whose name was
// taken meanwhile starts again.
class FileContent {
public:
    virtual ~FileContent() = default;
    virtual std::uint64_t size() const = 0;
    // Writes every byte; false at the first write that fails.
    virtual bool writeTo(int fd) const = 0;
};

// Writes `size` bytes at `fd`'s position, taking short writes and
// interruptions; false at the first write that fails.
bool writeFully(int fd, const std::uint8_t *data, std::size_t size);

// Saves `content` to `path`, the way safe_save.cpp describes:
// "Cannot create file %s" with `path` as given, or "Stream write error" for
// any write or sync that fails; a failure before the first byte of an
// existing file changes leaves it as it was, and no temporary file or new
// file stays behind.
void saveFileContent(const QString &path, const FileContent &content);
